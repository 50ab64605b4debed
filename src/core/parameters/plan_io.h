// The read and write plans of the windows that keep no block, on the wire:
// the steps in their order, on the port sessions the plans ask for. Used by
// parameter_actions.cpp.
#pragma once

#include "device/transport.h"
#include "parameters/parameter_actions.h"

namespace vexa::parameters {

// Runs a read plan; the answers for ParameterForm::showPlanRead and the
// notices of the window.
ParameterRead runReadPlan(device::Transport& t, const FormSpec& form, const FormContext& context,
                          const ReadProgress& progress);

// Sends what ParameterForm::writeRequests gives (the checks are done).
SetResult runWritePlan(device::Transport& t, const ParameterForm& form);

}  // namespace vexa::parameters
