// SPDX-License-Identifier: GPL-3.0-or-later
// A GoogleTest suite with one private Xvfb server for all its tests; DISPLAY points at it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/xvfb_server.h"

namespace orbilux {

class XvfbSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<XvfbServer>();
        ASSERT_TRUE(server_->Start()) << "Xvfb did not start";
        setenv("DISPLAY", server_->DisplayName().c_str(), 1);
    }
    static void TearDownTestSuite() { server_.reset(); }
    static inline std::unique_ptr<XvfbServer> server_;
};

}  // namespace orbilux
