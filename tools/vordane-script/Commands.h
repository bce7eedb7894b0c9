#pragma once

namespace vordane::script_tool {

// Subcommands of vordane-script; each returns the process exit code.
int RunParse(int argc, char** argv);
int RunEval(int argc, char** argv);

} // namespace vordane::script_tool
