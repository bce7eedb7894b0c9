// The control-flow tags of the script language.

#include "SCRIPT/MainScript.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/Numbers.h"
#include "RESOURCE/Posix/AtomicWriter.h"
#include "RESOURCE/Posix/Resolver.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/ScriptMessages.h"
#include "SCRIPT/TagText.h"
#include "SCRIPT/VarTag.h"

namespace vordane {
namespace {

// The "estimate" expression's text is converted with AtoiWin32; [if] and [loop] treat 0 as false.
int32_t Estimate(CMainScript& script, const CScriptBlock& block) {
    return AtoiWin32(script.Variables().Compute(block.parameters.Text("estimate")));
}

// A true return from Call or Jump counts as failure here. The report echoes the raw file and label
// parameters, and false is returned in either case.
bool JumpOrCall(CMainScript& script, CScriptBlock& block, bool call) {
    std::string file = block.parameters.Text("file");
    std::string label = block.parameters.Text("label");
    bool failed = call ? script.Call(file, label) : script.Jump(file, label);
    if (failed) {
        script.Report(1, "%s(%d): [%s file=\"%s\" label=\"%s\"] " VORDANE_MSG_PLACE_NOT_FOUND,
                      script.CurrentFileName().c_str(), block.line, block.command.c_str(), file.c_str(),
                      label.c_str());
    }
    return false;
}

} // namespace

// The scans below walk the current file from the caret; an index outside the file scans nothing.

void CMainScript::SkipConditional(bool replaying) {
    // Dispatching an [elseif] as an [if] can re-enter this method. The flag turns that inner call
    // into a request to rescan, which the outer loop serves from the caret already set past the
    // [elseif], so a long elseif chain does not recurse.
    if (skippingConditional_) {
        skipAgain_ = true; // a false [elseif] met while scanning: go on scanning from where it stands
        return;
    }
    skippingConditional_ = true;
    do {
        skipAgain_ = false;
        // The list is fetched again on every pass, because the dispatched [if] ran in between.
        const std::vector<CScriptBlock>* list = CachedFile(caret_.file);
        if (!list || caret_.index < 0) {
            break;
        }
        int32_t depth = 0;
        const int32_t size = static_cast<int32_t>(list->size());
        int32_t i = caret_.index;
        for (; i < size; ++i) {
            const std::string& command = (*list)[static_cast<size_t>(i)].command;
            // Nested [if] blocks are counted so that their own else, elseif and /if are skipped.
            if (command == "if") {
                ++depth;
            } else if (command == "else" && depth == 0) {
                caret_.index = i + 1;
                break;
            } else if (command == "elseif" && depth == 0) {
                caret_.index = i + 1;
                // The caret is set past the [elseif] first. The copy runs its condition through
                // the "if" handler, and a false result sets skipAgain_.
                CScriptBlock copy = (*list)[static_cast<size_t>(i)];
                copy.command = "if";
                Dispatch(std::move(copy), replaying);
                break;
            } else if (command == "/if") {
                if (depth == 0) {
                    caret_.index = i + 1;
                    break;
                }
                --depth;
            }
        }
        // With no matching block the caret goes to the end of the file.
        if (i >= size) {
            caret_.index = size;
        }
    } while (skipAgain_);
    skippingConditional_ = false;
}

void CMainScript::SkipToEndIf() {
    // Reached when an [else] or [elseif] is met in normal flow, meaning the branch before it ran.
    SkipPastClosing("if", "/if");
}

void CMainScript::SkipPastLoop() {
    SkipPastClosing("loop", "/loop");
}

// Moves the caret past the `close` block that matches at depth 0, counting nested `open` blocks; to the
// end of the file when there is none.
void CMainScript::SkipPastClosing(const char* open, const char* close) {
    const std::vector<CScriptBlock>* list = CachedFile(caret_.file);
    if (!list || caret_.index < 0) {
        return;
    }
    int32_t depth = 0;
    const int32_t size = static_cast<int32_t>(list->size());
    for (int32_t i = caret_.index; i < size; ++i) {
        const std::string& command = (*list)[static_cast<size_t>(i)].command;
        if (command == open) {
            ++depth;
        } else if (command == close) {
            if (depth == 0) {
                caret_.index = i + 1;
                return;
            }
            --depth;
        }
    }
    caret_.index = size;
}

// The caret is set to [loop] itself, not past it, so [loop] runs again and re-evaluates its
// estimate. For example, with [loop] at 3 and [/loop] at 7 the caret is 8, the scan starts at 6
// and finds 3. Nested [/loop] blocks are counted on the way down.
void CMainScript::BackToLoop() {
    const std::vector<CScriptBlock>* list = CachedFile(caret_.file);
    if (!list) {
        return;
    }
    const int32_t size = static_cast<int32_t>(list->size());
    // From the block before [/loop]; also sound when [/loop] came from the pending queue.
    int32_t start = std::min(caret_.index - 2, size - 1);
    int32_t depth = 0;
    for (int32_t i = start; i >= 0; --i) {
        const std::string& command = (*list)[static_cast<size_t>(i)].command;
        if (command == "/loop") {
            ++depth;
        } else if (command == "loop") {
            if (depth == 0) {
                caret_.index = i;
                return;
            }
            --depth;
        }
    }
    // No matching [loop]: before the first block, which the execution loop takes as the end of the file.
    caret_.index = -1;
}

// Queued blocks come before the file's blocks.
const CScriptBlock* CMainScript::PeekNextBlock() const {
    if (!caret_.pending.empty()) {
        return &caret_.pending.front();
    }
    const std::vector<CScriptBlock>* list = CachedFile(caret_.file);
    if (!list || caret_.index < 0 || static_cast<size_t>(caret_.index) >= list->size()) {
        return nullptr;
    }
    return &(*list)[static_cast<size_t>(caret_.index)];
}

// The text splits into elements: a tag is its command followed by name/value pairs, an odd count.
// When the first element starts with "*" (label) or a backslash (text), the second element is the
// command, so the count must be even.
bool CMainScript::DispatchBuiltFromData(const std::string& data, bool replaying) {
    const std::vector<std::string> elements = SplitTagText(data, charset_);
    CScriptBlock built;
    built.line = currentLine_;
    size_t first = 1;
    bool ok = !elements.empty();
    if (ok && !elements[0].empty() && (elements[0][0] == '*' || elements[0][0] == '\\')) {
        ok = elements.size() % 2 == 0;
        if (ok) {
            built.type = elements[0][0] == '*' ? CScriptBlock::kLabel : CScriptBlock::kText;
            built.command = elements[1];
            first = 2;
        }
    } else if (ok) {
        ok = elements.size() % 2 == 1;
        built.type = CScriptBlock::kTag;
        built.command = elements[0];
    }
    if (!ok) {
        Report(1, "%s(%d): " VORDANE_MSG_INVALID_PARAMETER, caret_.file.c_str(), currentLine_);
        return false;
    }
    // A repeated parameter name keeps its last value.
    for (size_t i = first; i + 1 < elements.size(); i += 2) {
        built.parameters[elements[i]] = elements[i + 1];
    }
    return Dispatch(std::move(built), replaying);
}

void RegisterControlTags(CMainScript& script) {
    script.RegisterTag("tag", [](CMainScript& s, CScriptBlock& b, bool replaying) {
        return s.DispatchBuiltFromData(b.parameters.Text("data"), replaying);
    });
    script.RegisterTag("stop", [](CMainScript& s, CScriptBlock&, bool) {
        // [stop] reveals the page, ends auto mode at the stop and puts the script in the stopped
        // state.
        s.StartPageReveal();
        s.StopAutoModeAtStop();
        s.SetState(kStateStopped);
        return true;
    });
    script.RegisterTag("jump", [](CMainScript& s, CScriptBlock& b, bool) { return JumpOrCall(s, b, false); });
    script.RegisterTag("call", [](CMainScript& s, CScriptBlock& b, bool) { return JumpOrCall(s, b, true); });
    script.RegisterTag("return", [](CMainScript& s, CScriptBlock&, bool) {
        // When Return() reports true the script ends. Otherwise the result depends on whether the
        // state is still running.
        if (s.Return()) {
            s.SetState(kStateEnded);
            return true;
        }
        return s.GetState() != kStateRunning;
    });
    script.RegisterTag("exit", [](CMainScript& s, CScriptBlock&, bool) {
        s.SetState(kStateEnded);
        return false;
    });
    script.RegisterTag("reset", [](CMainScript& s, CScriptBlock&, bool) {
        // [reset] reinitializes the script and its cross-fade, then waits for a click.
        s.Initialize();
        s.ResetCrossFade();
        s.SetState(kStateClickableWait);
        return true;
    });
    script.RegisterTag("wait", [](CMainScript& s, CScriptBlock& b, bool) {
        s.WaitTag(b);
        return true;
    });
    script.RegisterTag("if", [](CMainScript& s, CScriptBlock& b, bool replaying) {
        // A zero condition skips to the matching [else], [elseif] or [/if].
        if (Estimate(s, b) == 0) {
            s.SkipConditional(replaying);
        }
        return false;
    });
    // Meeting [else] or [elseif] in normal flow means a branch already ran, so control goes past
    // [/if].
    auto toEndIf = [](CMainScript& s, CScriptBlock&, bool) {
        s.SkipToEndIf();
        return false;
    };
    script.RegisterTag("elseif", toEndIf);
    script.RegisterTag("else", toEndIf);
    auto nothing = [](CMainScript&, CScriptBlock&, bool) { return false; };
    script.RegisterTag("/if", nothing);
    script.RegisterTag("lua", nothing); // its code ran when the file was loaded
    script.RegisterTag("loop", [](CMainScript& s, CScriptBlock& b, bool) {
        // A zero estimate leaves the loop past its matching [/loop].
        if (Estimate(s, b) == 0) {
            s.SkipPastLoop();
        }
        return false;
    });
    script.RegisterTag("/loop", [](CMainScript& s, CScriptBlock&, bool) {
        s.BackToLoop();
        return false;
    });
    script.RegisterTag("macroadd", [](CMainScript& s, CScriptBlock& b, bool) {
        s.AddMacroFile(b.parameters.Text("file"));
        return false;
    });
    script.RegisterTag("macrodel", [](CMainScript& s, CScriptBlock& b, bool) {
        s.RemoveMacroFile(b.parameters.Text("file"));
        return false;
    });
    script.RegisterTag(
        "var", [](CMainScript& s, CScriptBlock& b, bool replaying) { return VarTag(s, b, replaying); });
    // [file command=delete target=NAME]: removes a regular file inside the game folder; silent otherwise. A
    // NAME that begins with SAVEPATH names a file of the save folder, which is removed there: the save
    // folder may lie outside the game folder ("..\save", --save-dir, the fallback folder).
    script.RegisterTag("file", [](CMainScript& s, CScriptBlock& b, bool) {
        // Only command=delete does anything; other commands are ignored.
        if (b.parameters.Text("command") == "delete") {
            const CDynamicVariables& values = CDynamicVariables::Instance();
            const std::string target = b.parameters.Text("target");
            if (std::optional<std::string> saveFile =
                    CResolver::BelowFolder(target, values.String("ini.SavePath"), s.Charset())) {
                CAtomicWriter::Remove(values.String("SaveDataPath"), *saveFile, s.Charset());
            } else {
                CAtomicWriter::Remove(values.String("GameDataPath"), target, s.Charset());
            }
        }
        return false;
    });
    script.RegisterTag("debug", [](CMainScript& s, CScriptBlock& b, bool) {
        const std::string* level = b.parameters.Find("level");
        // Without a "level" parameter the current debug level is kept.
        s.SetDebug(AtoiWin32(b.parameters.Text("mode")), level ? AtoiWin32(*level) : s.DebugLevel());
        return false;
    });
    script.RegisterTag("debugprint", [](CMainScript& s, CScriptBlock& b, bool) {
        // The level defaults to 0 when absent.
        s.Report(AtoiWin32(b.parameters.Text("level", "0")), "%s(%d): %s %s", s.CurrentFileName().c_str(),
                 b.line, "debugprint", b.parameters.Text("data").c_str());
        return false;
    });
}

} // namespace vordane
