// Every test runs headless: Allegro without a display, the X11 pixel
// layout, depth 16, on the virtual clock.
#include <allegro.h>

#include <gtest/gtest.h>

#include "platform/i_system.h"

namespace {

class HeadlessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        i_init_virtual();
        set_color_depth(16);
    }
};

const auto* const headless_env =
    ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

}  // namespace
