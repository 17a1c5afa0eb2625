// The two entries through which authored solids are written: the analytic
// solid and the checked box, each refusing options meant for the other.
#pragma once

#include "solid/sab/sab_writer.hpp"

namespace plenwick::author {

// write_sab under the options' budgets, when the options name the analytic profile.
sab::SabWriteResult write_analytic_sab(const sab::SabWriteOptions& options, const sab::SabModel& model,
                                       bool write_history);

// validate_box_profile, then write_sab under the options' budgets, when the
// options name the box profile; a failed check comes back as an Authoring error.
sab::SabWriteResult write_checked_box_sab(const sab::SabWriteOptions& options, const sab::SabModel& model,
                                          bool write_history);

}  // namespace plenwick::author
