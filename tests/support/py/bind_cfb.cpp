// _testkit functions for compound files: pack streams with the project's
// writer, and list or read what the project's reader finds in a file.
#include <optional>
#include <string>

#include "convert.hpp"

#include "base/hex.hpp"
#include "cfb/compound_file.hpp"
#include "support/cfb_builder.hpp"

namespace plenwick::testkit::py {

namespace {

// Returns false with a Python error left set, either by utf8_of or by value_error when parse_guid
// rejects the text.
bool guid_of(PyObject* obj, GuidBytes& out) {
    std::string text;
    if (!utf8_of(obj, text)) return false;
    auto parsed = parse_guid(text);
    if (!parsed) {
        value_error("not a GUID: " + text);
        return false;
    }
    out = *parsed;
    return true;
}

// Streams are appended in dict iteration order, which is insertion order in Python. Their bytes
// are copied so the layout does not depend on the dict. The first bad key or value stops the loop
// with its error set.
bool fill_streams(PyObject* dict, CfbLayout& layout) {
    if (!PyDict_Check(dict)) {
        PyErr_SetString(PyExc_TypeError, "streams must be a dict of str to bytes");
        return false;
    }
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value)) {
        std::string path;
        ByteView bytes;
        if (!utf8_of(key, path) || !bytes_of(value, bytes)) return false;
        layout.streams.emplace_back(std::move(path), Bytes(bytes.begin(), bytes.end()));
    }
    return true;
}

bool fill_clsids(PyObject* dict, CfbLayout& layout) {
    // None means no storage CLSIDs. Otherwise each entry pairs a storage path with a GUID parsed
    // by guid_of.
    if (dict == Py_None) return true;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value)) {
        std::string path;
        GuidBytes guid;
        if (!utf8_of(key, path) || !guid_of(value, guid)) return false;
        layout.storage_clsids.emplace_back(std::move(path), guid);
    }
    return true;
}

// The file opened over `data` (which must stay alive), or nullopt with a
// Python error set: TypeError for non-bytes, ValueError with the reader's text.
std::optional<cfb::CompoundFile> open_or_raise(PyObject* data, bool strict = false) {
    ByteView view;
    if (!bytes_of(data, view)) return std::nullopt;
    // strict defaults to false, so callers that omit it open permissively.
    auto file = cfb::CompoundFile::open(view, strict ? cfb::OpenMode::strict : cfb::OpenMode::permissive);
    if (!file.ok()) {
        value_error(file.error_text());
        return std::nullopt;
    }
    return std::move(file).value();
}

// pack_cfb(streams, root_clsid=None, storage_clsids=None, version=3) -> bytes
PyObject* pack_cfb(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kw[] = {"streams", "root_clsid", "storage_clsids", "version", nullptr};
    PyObject *streams, *root = Py_None, *clsids = Py_None;
    int version = 3;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OOi", const_cast<char**>(kw), &streams, &root,
                                     &clsids, &version))
        return nullptr;
    CfbLayout layout;
    // Only version 4 selects v4; any other number, such as 5, builds a version 3 file.
    layout.version = version == 4 ? cfb::Version::v4 : cfb::Version::v3;
    // Streams are filled before storage CLSIDs, and the root CLSID is parsed last. The first
    // failure returns NULL with its error set.
    if (!fill_streams(streams, layout) || !fill_clsids(clsids, layout)) return nullptr;
    if (root != Py_None) {
        GuidBytes guid;
        if (!guid_of(root, guid)) return nullptr;
        layout.root_clsid = guid;
    }
    auto built = build_cfb(layout);
    // Builder failures become value_error with the builder's text.
    if (!built.ok()) return value_error(built.error_text());
    return new_bytes(*built);
}

const char* type_word(cfb::EntryType t) {
    // Any type that is neither root nor storage is reported as "stream".
    return t == cfb::EntryType::root ? "root" : t == cfb::EntryType::storage ? "storage" : "stream";
}

// cfb_entries(data, strict=False) -> [(path, type, size, clsid_text)] in walk order
PyObject* cfb_entries(PyObject*, PyObject* args) {
    PyObject* data;
    int strict = 0;
    if (!PyArg_ParseTuple(args, "O|p", &data, &strict)) return nullptr;
    auto file = open_or_raise(data, strict);
    if (!file) return nullptr;
    PyObject* list = PyList_New(0);
    Status walked = file->walk([&](const cfb::Entry& e) -> Status {
        // 's#' passes the path with its length, 'K' the size as unsigned long long, and the CLSID
        // goes in as formatted text.
        PyObject* row = Py_BuildValue("(s#sKs)", e.path.data(), static_cast<Py_ssize_t>(e.path.size()),
                                      type_word(e.type), static_cast<unsigned long long>(e.size),
                                      format_guid(e.clsid).c_str());
        if (!row || PyList_Append(list, row) < 0) {
            Py_XDECREF(row);
            // Returning an error stops the walk. The row is released here because the list did not
            // take it.
            return Error("python");
        }
        // PyList_Append holds its own reference, so the row's reference is dropped.
        Py_DECREF(row);
        return Ok{};
    });
    if (!walked.ok()) {
        Py_DECREF(list);
        // A pending Python exception means the callback failed and is passed on as is; otherwise
        // the walk's error text goes out through value_error.
        return PyErr_Occurred() ? nullptr : value_error(walked.error_text());
    }
    return list;
}

// cfb_read(data, path) -> bytes
PyObject* cfb_read(PyObject*, PyObject* args) {
    PyObject *data, *path_obj;
    // 'U' accepts only str for the path.
    if (!PyArg_ParseTuple(args, "OU", &data, &path_obj)) return nullptr;
    std::string path;
    if (!utf8_of(path_obj, path)) return nullptr;
    auto file = open_or_raise(data);
    if (!file) return nullptr;
    // UINT64_MAX puts no size cap on the stream read. The file was opened permissively.
    auto bytes = file->read_stream(path, UINT64_MAX);
    if (!bytes.ok()) return value_error(bytes.error_text());
    return new_bytes(*bytes);
}

// cfb_read_all(data) -> total bytes of every stream
PyObject* cfb_read_all(PyObject*, PyObject* data) {
    auto file = open_or_raise(data);
    if (!file) return nullptr;
    std::uint64_t total = 0;
    Status walked = file->walk([&](const cfb::Entry& e) -> Status {
        if (e.type != cfb::EntryType::stream) return Ok{};
        PW_ASSIGN_OR_RETURN(Bytes bytes, file->read_stream(e, UINT64_MAX));
        // Sizes add up across streams, so streams of 10 and 4096 bytes give 4106.
        total += bytes.size();
        return Ok{};
    });
    if (!walked.ok()) return value_error(walked.error_text());
    return PyLong_FromUnsignedLongLong(total);
}

// cfb_open_error(data, strict=False) -> None, or the reader's error text
PyObject* cfb_open_error(PyObject*, PyObject* args) {
    PyObject* data;
    int strict = 0;
    if (!PyArg_ParseTuple(args, "O|p", &data, &strict)) return nullptr;
    ByteView view;
    if (!bytes_of(data, view)) return nullptr;
    auto file = cfb::CompoundFile::open(view, strict ? cfb::OpenMode::strict : cfb::OpenMode::permissive);
    // An open failure is returned as a str, not raised. Only a non-bytes argument or bad arguments
    // raise.
    if (file.ok()) Py_RETURN_NONE;
    return new_str(file.error_text());
}

// pack_cfb takes keywords and is cast into the PyCFunction slot. cfb_read_all is METH_O, so it
// receives its single argument object directly.
const Registrar kRegistrar{
    {"pack_cfb", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(pack_cfb)),
     METH_VARARGS | METH_KEYWORDS,
     "pack_cfb(streams, root_clsid=None, storage_clsids=None, version=3) -> bytes"},
    {"cfb_entries", cfb_entries, METH_VARARGS,
     "cfb_entries(data, strict=False) -> [(path, type, size, clsid)] in walk order"},
    {"cfb_read", cfb_read, METH_VARARGS, "cfb_read(data, path) -> the stream's bytes"},
    {"cfb_read_all", cfb_read_all, METH_O, "cfb_read_all(data) -> total bytes of every stream"},
    {"cfb_open_error", cfb_open_error, METH_VARARGS,
     "cfb_open_error(data, strict=False) -> None or the reader's error text"},
};

}  // namespace
}  // namespace plenwick::testkit::py
