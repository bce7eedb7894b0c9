#pragma once

namespace vordane {

// Keeps fontconfig initialised while any holder lives. The last holder to go releases its configuration,
// which fontconfig would otherwise leave behind at exit (and leak checkers would report). Main thread only.
class CFontConfigUse {
public:
    CFontConfigUse();
    ~CFontConfigUse();
    CFontConfigUse(const CFontConfigUse&) = delete;
    CFontConfigUse& operator=(const CFontConfigUse&) = delete;

    // Whether fontconfig could load its configuration.
    bool Ready() const { return ready_; }

private:
    bool ready_ = false;
};

} // namespace vordane
