/*
 * Writes a run's audio to a WAV file, one frame body at a time. BeginWavCapture opens the file
 * with a header that claims zero sample bytes, CaptureFrameAudio mixes and appends, and
 * EndWavCapture rewrites the header once the total is known. The WavCapture record carries the
 * file, buffer, carry and frame count between these calls, so they must run in that order.
 */
#include "subsystems/audio/wav_capture.h"

#include "ground/log.h"
#include "platform/platform.h"
#include "subsystems/audio/audio.h"

#include <cstdlib>
#include <cstring>

namespace koral::audio {

namespace {

constexpr int32_t DEFAULT_REFRESH_RATE = 60;
constexpr int32_t WAV_HEADER_SIZE = 44;

// Stores the low byte first whatever the host's byte order, as WAV fields require; bits above 16
// are dropped.
void Store16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Store32(uint8_t* p, uint32_t v) {
    Store16(p, v & 0xFFFF);
    Store16(p + 2, v >> 16);
}

// The 44-byte header of a PCM file with `dataBytes` bytes of samples.
void BuildHeader(uint8_t* h, int32_t frequency, uint32_t dataBytes) {
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the
    // samples.
    Store32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    Store32(h + 16, 16);
    Store16(h + 20, 1); // PCM
    Store16(h + 22, DEVICE_CHANNELS);
    Store32(h + 24, static_cast<uint32_t>(frequency));
    Store32(h + 28, static_cast<uint32_t>(frequency) * DEVICE_CHANNELS * 2);
    Store16(h + 32, DEVICE_CHANNELS * 2);
    Store16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    Store32(h + 40, dataBytes);
}

} // namespace

bool BeginWavCapture(WavCapture* capture, const char* path, int32_t frequency,
                     int32_t refreshRate) {
    // Overwrites File and Buffer without releasing them, so a capture in progress must be ended
    // first.
    memset(capture, 0, sizeof(*capture));
    capture->Frequency = frequency > 0 ? frequency : DEVICE_FREQUENCY;
    capture->RefreshRate = refreshRate > 0 ? refreshRate : DEFAULT_REFRESH_RATE;
    // The most frames one frame body can cover (the carry adds at most one).
    capture->BufferFrames = capture->Frequency / capture->RefreshRate + 1;
    capture->Buffer = static_cast<int16_t*>(
        malloc(static_cast<size_t>(capture->BufferFrames) * DEVICE_CHANNELS * sizeof(int16_t)));
    capture->File = capture->Buffer ? fopen(path, "wb") : nullptr;
    if (!capture->File) {
        engine::WriteLog("Unable to write audio capture '%s'", path);
        free(capture->Buffer);
        capture->Buffer = nullptr;
        return false;
    }
    uint8_t header[WAV_HEADER_SIZE];
    BuildHeader(header, capture->Frequency, 0);
    return fwrite(header, 1, sizeof(header), capture->File) == sizeof(header);
}

bool CaptureFrameAudio(WavCapture* capture) {
    if (!capture->File) return false;
    // Example: 22050 Hz at 60 gives 367 frames with 30 carried, then 22080 / 60 = 368 with 0
    // carried, so no sample is lost over time.
    capture->Carry += capture->Frequency;
    const int32_t frames = static_cast<int32_t>(capture->Carry / capture->RefreshRate);
    capture->Carry %= capture->RefreshRate;
    if (frames <= 0) return true;
    const int32_t bytes = frames * DEVICE_CHANNELS * static_cast<int32_t>(sizeof(int16_t));
    // MixAudio leaves the buffer alone while audio is off: that is silence.
    memset(capture->Buffer, 0, static_cast<size_t>(bytes));
    platform::LockAudio();
    MixAudio(nullptr, reinterpret_cast<uint8_t*>(capture->Buffer), bytes);
    platform::UnlockAudio();
    // The file holds little-endian samples, as the mixer produces them here.
    if (fwrite(capture->Buffer, 1, static_cast<size_t>(bytes), capture->File) !=
        static_cast<size_t>(bytes))
        return false;
    // Counted only after a complete write, so the final header doesn't include a chunk that
    // failed.
    capture->FramesWritten += frames;
    return true;
}

bool EndWavCapture(WavCapture* capture) {
    if (!capture->File) return false;
    const uint32_t dataBytes = static_cast<uint32_t>(capture->FramesWritten * DEVICE_CHANNELS * 2);
    uint8_t header[WAV_HEADER_SIZE];
    BuildHeader(header, capture->Frequency, dataBytes);
    bool ok = fseek(capture->File, 0, SEEK_SET) == 0 &&
              fwrite(header, 1, sizeof(header), capture->File) == sizeof(header);
    // fclose comes first in the expression so that it runs even after a failed header write; its
    // own failure counts too, since buffered data may be written only then.
    ok = fclose(capture->File) == 0 && ok;
    capture->File = nullptr;
    free(capture->Buffer);
    capture->Buffer = nullptr;
    return ok;
}

} // namespace koral::audio
