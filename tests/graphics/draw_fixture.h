#pragma once
// A frame buffer and sheets set up directly in memory for the drawing tests.

#include "ground/engine.h"
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace koral::test {

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ScreenWidth = 320;
        graphics::ResetSurfaces();
        std::memset(graphics::FrameBuffer, 0, sizeof graphics::FrameBuffer);
        // The quarter points of the 512-step tables (the rest is not needed here).
        for (int i : {0, 128, 256, 384}) {
            engine::SinTable512[i] = i == 128 ? 512 : i == 384 ? -512 : 0;
            engine::CosTable512[i] = i == 0 ? 512 : i == 256 ? -512 : 0;
        }
    }
    // Appends a sheet of w x h pixels (value from fn) to ImagePool in `slot`.
    void MakeSheet(int slot, int w, int h, const std::function<uint8_t(int, int)>& fn) {
        graphics::ImageSurface& s = graphics::ImageSurfaces[slot];
        std::snprintf(s.FileName, sizeof s.FileName, "sheet%d", slot);
        s.Width = w;
        s.Height = h;
        s.PixelOffset = graphics::ImagePoolUsed;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) graphics::ImagePool[s.PixelOffset + y * w + x] = fn(x, y);
        graphics::ImagePoolUsed += w * h;
    }
    uint8_t Screen(int x, int y) const { return graphics::FrameBuffer[y * 320 + x]; }
    void Fill(uint8_t v) { std::memset(graphics::FrameBuffer, v, 320 * 240); }
    std::vector<uint8_t> Frame() const {
        return std::vector<uint8_t>(graphics::FrameBuffer, graphics::FrameBuffer + 320 * 240);
    }
};

} // namespace koral::test
