#include "TEXT/FreeType/FontConfigUse.h"

#include <fontconfig/fontconfig.h>

namespace vordane {
namespace {

// Count of live holders; FcFini runs only when it returns to zero, even after a failed FcInit.
int holders = 0;

} // namespace

CFontConfigUse::CFontConfigUse() {
    ready_ = FcInit() == FcTrue;
    ++holders;
}

CFontConfigUse::~CFontConfigUse() {
    if (--holders == 0) {
        FcFini();
    }
}

} // namespace vordane
