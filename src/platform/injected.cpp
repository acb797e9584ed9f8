/*
 * Plain storage behind the injected input and the kept frame: a ring buffer of events that
 * PushEvent fills and TakeEvent drains, key, mouse and clock values that the setters write, and
 * two heap buffers. KeepFrame stores nothing until OpenFrame has succeeded, and LastPresentedFrame
 * returns null until a frame has been copied. The platform code reads the shared variables
 * directly, and nothing here takes a lock.
 */
#include "platform/injected.h"

#include "platform/headless.h"

#include <cstdlib>
#include <cstring>

namespace koral::platform {

namespace injected {

uint8_t Keys[SCANCODE_COUNT];
int MouseX = 0, MouseY = 0;
uint32_t Clock = 0;
bool RealCounter = false;

namespace {

Event Queue[EVENT_QUEUE_SIZE];
int QueueHead = 0, QueueCount = 0;

uint8_t* Frame = nullptr;
int FrameWidth = 0, FrameHeight = 0, FramePitch = 0;
bool HaveFrame = false;
TextureFormat FrameFormat = TextureFormat::RGB888;

uint8_t* Pump = nullptr;
int PumpSize = 0;

} // namespace

bool TakeEvent(Event* event) {
    if (QueueCount == 0) return false;
    *event = Queue[QueueHead];
    QueueHead = (QueueHead + 1) % EVENT_QUEUE_SIZE;
    --QueueCount;
    return true;
}

// The clock, the RealCounter switch and both buffers are left alone; CloseFrame and FreePumpBuffer
// release the buffers.
void Reset() {
    QueueHead = QueueCount = 0;
    memset(Keys, 0, sizeof(Keys));
    MouseX = MouseY = 0;
}

bool OpenFrame(const WindowDesc& desc) {
    CloseFrame();
    const int bytes = desc.Format == TextureFormat::RGB565 ? 2 : 4;
    FrameWidth = desc.LogicalWidth;
    FrameHeight = desc.LogicalHeight;
    FramePitch = desc.LogicalWidth * bytes;
    FrameFormat = desc.Format;
    Frame = static_cast<uint8_t*>(calloc(static_cast<size_t>(FramePitch) * FrameHeight, 1));
    return Frame != nullptr;
}

void KeepFrame(const void* pixels, int pitch) {
    if (!Frame || !pixels) return;
    // The smaller pitch bounds the copy, so neither a source row nor a kept row is overrun.
    const int row = pitch < FramePitch ? pitch : FramePitch;
    for (int y = 0; y < FrameHeight; ++y)
        memcpy(Frame + static_cast<size_t>(y) * FramePitch,
               static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
               static_cast<size_t>(row));
    HaveFrame = true;
}

bool FrameOpen() {
    return Frame != nullptr;
}

void CloseFrame() {
    free(Frame);
    Frame = nullptr;
    HaveFrame = false;
}

uint8_t* PumpBuffer(int length) {
    if (length <= 0) return nullptr;
    // The buffer only grows: a shorter request reuses it, while a longer one frees it, which ends
    // the life of a pointer handed out earlier.
    if (length > PumpSize) {
        free(Pump);
        Pump = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
        PumpSize = Pump ? length : 0;
        if (!Pump) return nullptr;
    }
    memset(Pump, 0, static_cast<size_t>(length));
    return Pump;
}

void FreePumpBuffer() {
    free(Pump);
    Pump = nullptr;
    PumpSize = 0;
}

} // namespace injected

const void* LastPresentedFrame(int* width, int* height, int* pitch, TextureFormat* format) {
    using namespace injected;
    // The result points into the kept buffer itself: the next KeepFrame overwrites it and
    // CloseFrame frees it.
    if (!Frame || !HaveFrame) return nullptr;
    if (width) *width = FrameWidth;
    if (height) *height = FrameHeight;
    if (pitch) *pitch = FramePitch;
    if (format) *format = FrameFormat;
    return Frame;
}

bool PushEvent(const Event& event) {
    using namespace injected;
    if (QueueCount >= EVENT_QUEUE_SIZE) return false;
    // The write slot wraps: with the head in the last slot and one event waiting, the new one goes
    // to slot 0.
    Queue[(QueueHead + QueueCount) % EVENT_QUEUE_SIZE] = event;
    ++QueueCount;
    return true;
}

void SetKeyState(int scancode, bool down) {
    if (scancode < 0 || scancode >= SCANCODE_COUNT) return;
    injected::Keys[scancode] = down ? 1 : 0;
}

void ClearKeyStates() {
    memset(injected::Keys, 0, sizeof(injected::Keys));
}

void SetMousePosition(int x, int y) {
    injected::MouseX = x;
    injected::MouseY = y;
}

void SetTicks(uint32_t ticks) {
    injected::Clock = ticks;
}

void UseRealCounter(bool real) {
    injected::RealCounter = real;
}

} // namespace koral::platform
