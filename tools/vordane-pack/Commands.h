#pragma once

namespace vordane::pack_tool {

// Each command takes its own argv (argv[0] is the command name) and returns the exit code:
// 0 success, 1 failure, 2 usage error.
int RunCreate(int argc, char** argv);
int RunList(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunVerify(int argc, char** argv);

} // namespace vordane::pack_tool
