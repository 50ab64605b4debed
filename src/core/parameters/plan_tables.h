// The tables of the four windows that keep no parameter block: the
// dual-protocol network label windows (named values) and the mobile-series
// windows (numbered keys). Internal to the window tables.
#pragma once

#include "parameters/form_spec.h"

namespace vexa::parameters {

FormSpec ktForm();    // T_frmParaSet_KT
FormSpec kdForm();    // T_frmParaSet_KD
FormSpec p36Form();   // T_frmParaSet_P36
FormSpec u52pForm();  // T_frmParaSet_U52P

}  // namespace vexa::parameters
