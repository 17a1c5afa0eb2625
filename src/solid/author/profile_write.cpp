/*
 * Each writer first checks that the options name its own profile and returns a Profile error with
 * empty detail otherwise. Only then does it call write_sab with the options' byte and entity
 * budgets, the model and the history flag.
 */
#include "solid/author/profile_write.hpp"

#include "solid/author/box_profile.hpp"

namespace plenwick::author {

using sab::SabWriteError;
using sab::SabWriteProfile;

sab::SabWriteResult write_analytic_sab(const sab::SabWriteOptions& options, const sab::SabModel& model,
                                       bool write_history) {
    if (options.profile != SabWriteProfile::AnalyticProfile) return SabWriteError{SabWriteError::Kind::Profile, {}};
    return sab::write_sab(options.max_bytes, options.max_entities, model, write_history);
}

sab::SabWriteResult write_checked_box_sab(const sab::SabWriteOptions& options, const sab::SabModel& model,
                                          bool write_history) {
    if (options.profile != SabWriteProfile::BoxProfile) return SabWriteError{SabWriteError::Kind::Profile, {}};
    auto checked = validate_box_profile(model);
    // The check's AuthoringError is carried whole, so a model that fails it is never written.
    if (!checked) return SabWriteError{SabWriteError::Kind::Authoring, checked.error()};
    return sab::write_sab(options.max_bytes, options.max_entities, model, write_history);
}

}  // namespace plenwick::author
