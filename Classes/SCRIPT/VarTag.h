#pragma once

#include "SCRIPT/VarTagHost.h"

namespace vordane {

class CScriptBlock;

// The `var` tag: an assignment when `data` is present, otherwise the operation named by `system`, its
// result written to the variable (or variable family) `name`. Never stops the frame: returns false.
bool VarTag(IVarTagHost& host, CScriptBlock& block, bool replaying);

} // namespace vordane
