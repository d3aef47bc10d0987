#include "capture/speech_detector.h"

#include <cmath>

#include "capture/take_format.h"

namespace {

const double kSilenceDb = -100.0;
const double kOnsetAboveFloorDb = 10.0;  // a frame this far above the floor is loud
const double kQuietestSpeechDb = -55.0;  // nothing quieter is speech, whatever the floor
const int kOnsetFrames = 3;              // 30 ms of loud frames begin speech; a click is less
const int kHangoverFrames = 30;          // 300 ms without one end it
// Speech is judged by the floor it began above for this long; a sound held longer than that
// may become the floor, as the hum of a fan that was switched on should.
const uint64_t kHeldFloorSamples = 10 * kTakeRate;
const uint32_t kFramesPerSlot = 10;

double NoiseFloorDb(const SpeechDetector& d) {
  double floor = d.slotCurrent;
  for (int i = 0; i < d.slotsFilled; ++i) {
    if (d.slotQuietest[i] < floor) {
      floor = d.slotQuietest[i];
    }
  }
  return floor;
}

void TrackNoiseFloor(SpeechDetector& d, double energyDb) {
  if (d.slotFrames == 0 || energyDb < d.slotCurrent) {
    d.slotCurrent = energyDb;
  }
  if (++d.slotFrames < kFramesPerSlot) {
    return;
  }
  d.slotQuietest[d.slotNext] = d.slotCurrent;
  d.slotNext = (d.slotNext + 1) % kNoiseFloorSlots;
  if (d.slotsFilled < kNoiseFloorSlots) {
    ++d.slotsFilled;
  }
  d.slotFrames = 0;
}

// The first onset: earlier frames, up to 3 s back, that are loud against today's floor
// with no quiet stretch longer than the hangover between them belong to the same speech.
uint64_t TraceBackStart(const SpeechDetector& d, uint64_t onsetStart, double floor) {
  const uint64_t onsetFrame = onsetStart / kSpeechFrameSamples;
  const uint64_t oldest =
      onsetFrame > kRecentFrames - kOnsetFrames ? onsetFrame - (kRecentFrames - kOnsetFrames) : 0;
  uint64_t start = onsetFrame;
  int quiet = 0;
  for (uint64_t frame = onsetFrame; frame-- > oldest;) {
    const double db = d.recentDb[frame % kRecentFrames];
    if (db > kQuietestSpeechDb && db > floor + kOnsetAboveFloorDb) {
      start = frame;
      quiet = 0;
    } else if (++quiet >= kHangoverFrames) {
      break;
    }
  }
  return start * kSpeechFrameSamples;
}

void AddEvent(SpeechDetector& d, int64_t at, bool end) {
  d.events[d.eventCount % kSpeechEventSlots] = SpeechEvent{at, end};
  ++d.eventCount;
}

// One finished frame that ends at sample `end`.
void JudgeFrame(SpeechDetector& d, double energyDb, uint64_t end) {
  // The floor from before this frame: a loud frame must not raise its own threshold.
  const bool judged = d.slotFrames > 0 || d.slotsFilled > 0;
  const uint64_t start = end - kSpeechFrameSamples;
  double floor = judged ? NoiseFloorDb(d) : energyDb;
  // A sound held since the speech began fills the floor's 3 s and would end its own speech.
  if (d.inSpeech && start - d.speechSince < kHeldFloorSamples && d.heldFloor < floor) {
    floor = d.heldFloor;
  }
  TrackNoiseFloor(d, energyDb);
  const bool loud = energyDb > kQuietestSpeechDb && energyDb > floor + kOnsetAboveFloorDb;
  d.recentDb[(start / kSpeechFrameSamples) % kRecentFrames] = static_cast<float>(energyDb);
  if (d.inSpeech) {
    if (loud) {
      d.quietFrames = 0;
      d.lastEnd = static_cast<int64_t>(end);
    } else if (++d.quietFrames >= kHangoverFrames) {
      d.inSpeech = false;
      d.onsetFrames = 0;
      AddEvent(d, d.lastEnd, true);
    }
    return;
  }
  if (!loud) {
    d.onsetFrames = 0;
    return;
  }
  if (d.onsetFrames++ == 0) {
    d.onsetStart = start;
  }
  if (d.onsetFrames >= kOnsetFrames) {
    d.inSpeech = true;
    d.quietFrames = 0;
    d.speechSince = d.onsetStart;
    d.heldFloor = floor;
    int64_t stretchStart = static_cast<int64_t>(d.onsetStart);
    if (d.firstStart < 0) {
      d.firstStart = static_cast<int64_t>(TraceBackStart(d, d.onsetStart, floor));
      stretchStart = d.firstStart;
    }
    d.lastEnd = static_cast<int64_t>(end);
    AddEvent(d, stretchStart, false);
  }
}

}  // namespace

double FrameEnergyDb(double sumOfSquares, uint32_t count) {
  if (count == 0 || sumOfSquares <= 0.0) {
    return kSilenceDb;
  }
  const double meanSquare = sumOfSquares / count / (32768.0 * 32768.0);
  const double db = 10.0 * std::log10(meanSquare);
  return db < kSilenceDb ? kSilenceDb : db;
}

uint64_t SpeechSettledEnd(const SpeechDetector& detector) {
  if (!detector.inSpeech && detector.onsetFrames > 0) {
    return detector.onsetStart;
  }
  return detector.fed - detector.frameFilled;
}

void ResetSpeechDetector(SpeechDetector& detector) {
  detector = SpeechDetector();
  detector.firstStart = -1;
  detector.lastEnd = -1;
}

void FeedSpeechDetector(SpeechDetector& detector, const int16_t* samples, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const double sample = samples[i];
    detector.frameEnergy += sample * sample;
    ++detector.fed;
    if (++detector.frameFilled == kSpeechFrameSamples) {
      JudgeFrame(detector, FrameEnergyDb(detector.frameEnergy, kSpeechFrameSamples), detector.fed);
      detector.frameEnergy = 0.0;
      detector.frameFilled = 0;
    }
  }
}
