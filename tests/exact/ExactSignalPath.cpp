// Compiled with -Dostrel=ostrel_exact and OSTREL_EXACT_MATH, together with the
// DSP units, so dsp:: below is the standard-maths build of the units.

#include "ExactSignalPath.h"

#include "dsp/Compressor.h"
#include "dsp/MojoSaturator.h"
#include "dsp/OutputStage.h"

namespace ostrel_exact
{
void processWithExactMaths (juce::AudioBuffer<float>& audio, const SignalPathSettings& settings, double sampleRate,
                            int blockSize, juce::int64 mojoSeed)
{
    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) blockSize, 2 };
    dsp::Compressor compressor;
    dsp::MojoSaturator mojo;
    dsp::OutputStage outputStage;

    mojo.setSeed (mojoSeed);
    compressor.prepare (processSpec);
    mojo.prepare (processSpec);
    outputStage.prepare (processSpec, mojo.getLatencyInSamples());
    outputStage.reset (false);

    compressor.setThreshold (settings.thresholdDb);
    compressor.setRatio (settings.ratio);
    compressor.setAttack (settings.attackMs);
    compressor.setRelease (settings.releaseMs);
    compressor.setAutoRelease (settings.autoRelease);
    mojo.setAmount (settings.mojoAmount);
    outputStage.setThreshold (settings.thresholdDb);
    outputStage.setRatio (settings.ratio);
    outputStage.setMix (settings.mix);
    outputStage.setAutoGain (settings.autoGain);
    outputStage.setOutputGain (settings.outputGain);

    juce::AudioBuffer<float> dry (2, blockSize);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto numSamples = juce::jmin (blockSize, audio.getNumSamples() - start);

        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::multiply (audio.getWritePointer (ch, start), settings.inputGain, numSamples);
            dry.copyFrom (ch, 0, audio, ch, start, numSamples);
        }

        compressor.process (audio.getWritePointer (0, start), audio.getWritePointer (1, start), numSamples);
        auto wet = juce::dsp::AudioBlock<float> (audio).getSubBlock ((size_t) start, (size_t) numSamples);
        mojo.process (wet, compressor.getAverageReductionDb());
        outputStage.process (wet, juce::dsp::AudioBlock<float> (dry).getSubBlock (0, (size_t) numSamples));
    }
}
} // namespace ostrel_exact
