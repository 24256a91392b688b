// The layout steps of Convert as templates over the sample width; each layout
// family names its 8-bit and 16-bit instances. Channel names are canonical
// positions in the channel offsets; the target's offsets decide where each
// output lands, so one step serves every channel order.
#ifndef CORE_LAYOUT_STEPS_H
#define CORE_LAYOUT_STEPS_H

#include "core/pixel_math.h"

namespace layout_steps {

template <typename Sample>
constexpr uint32_t kShift = sizeof(Sample) * 8;

template <typename Sample>
inline uint32_t In(const uint8_t* input, const uint8_t* offsets, int channel) {
    return LoadSample<Sample>(input + offsets[channel]);
}

template <typename Sample>
inline void Out(uint8_t* target, const uint8_t* offsets, int channel, uint32_t value) {
    StoreSample<Sample>(target + offsets[channel], static_cast<Sample>(value));
}

// Copies the first `Channels` channels.
template <typename Sample, int Channels>
void Copy(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    for (int c = 0; c < Channels; ++c) Out<Sample>(t, to, c, In<Sample>(in, io, c));
}

// Copies the colour channels and writes opaque alpha after them.
template <typename Sample, int ColourChannels>
void AddOpaqueAlpha(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    Copy<Sample, ColourChannels>(t, to, in, io);
    Out<Sample>(t, to, ColourChannels, SampleTraits<Sample>::kMaxInt);
}

// Drops alpha by compositing over black: ((alpha + 1) * channel) >> bits.
template <typename Sample, int ColourChannels>
void DropAlpha(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    const uint32_t alpha = In<Sample>(in, io, ColourChannels);
    for (int c = 0; c < ColourChannels; ++c)
        Out<Sample>(t, to, c, static_cast<uint32_t>((uint64_t{alpha + 1} * In<Sample>(in, io, c)) >> kShift<Sample>));
}

template <typename Sample>
inline uint32_t GrayAverage(const uint8_t* in, const uint8_t* io) {
    return (In<Sample>(in, io, 0) + In<Sample>(in, io, 1) + In<Sample>(in, io, 2)) / 3;
}

template <typename Sample>
void RGBToG(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    Out<Sample>(t, to, 0, GrayAverage<Sample>(in, io));
}

template <typename Sample>
void RGBToGA(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    Out<Sample>(t, to, 0, GrayAverage<Sample>(in, io));
    Out<Sample>(t, to, 1, SampleTraits<Sample>::kMaxInt);
}

template <typename Sample>
void RGBAToG(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    const uint64_t alpha = In<Sample>(in, io, 3);
    Out<Sample>(t, to, 0, static_cast<uint32_t>((GrayAverage<Sample>(in, io) * (alpha + 1)) >> kShift<Sample>));
}

template <typename Sample>
void RGBAToGA(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    Out<Sample>(t, to, 0, GrayAverage<Sample>(in, io));
    Out<Sample>(t, to, 1, In<Sample>(in, io, 3));
}

template <typename Sample>
void GToRGB(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    const uint32_t gray = In<Sample>(in, io, 0);
    for (int c = 0; c < 3; ++c) Out<Sample>(t, to, c, gray);
}

template <typename Sample>
void GAToRGB(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    const uint64_t alpha = In<Sample>(in, io, 1);
    const uint32_t gray = static_cast<uint32_t>(((alpha + 1) * In<Sample>(in, io, 0)) >> kShift<Sample>);
    for (int c = 0; c < 3; ++c) Out<Sample>(t, to, c, gray);
}

template <typename Sample>
void GToRGBA(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    GToRGB<Sample>(t, to, in, io);
    Out<Sample>(t, to, 3, SampleTraits<Sample>::kMaxInt);
}

template <typename Sample>
void GAToRGBA(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    GToRGB<Sample>(t, to, in, io);
    Out<Sample>(t, to, 3, In<Sample>(in, io, 1));
}

}  // namespace layout_steps

#endif
