#include "capture/speech_detector.h"

#include <cmath>

#include "capture/take_format.h"

namespace {

const double kSilenceDb = -100.0;
const double kLoudAboveFloorDb = 9.0;    // a frame this far above the floor is loud
const double kFallenAboveFloorDb = 6.0;  // one this close to it has fallen back
const uint64_t kSmoothedFrames = 3;      // a frame's energy is the mean of the latest three
// A word's last sound fades below the room's noise; speech ends this long after its last loud
// frame (in samples), so that a silence timer never starts inside the word.
const int64_t kTailSamples = 100 * kTakeRate / 1000;
const double kQuietestSpeechDb = -60.0;  // nothing quieter is speech, whatever the floor
const double kHeldWithinDb = 10.0;       // a syllable's frames stay this close to its peak
const int kHeldFrames = 8;               // for 80 ms; a click or a knock dies away sooner
const int kHangoverFrames = 30;          // 300 ms without a loud frame end a stretch
// A fall back lasts 30 ms: the flicker of a narrow noise (the rumble of traffic) dips for less.
const int kFallenFrames = 3;
// A sound that has not fallen back for this long is the room's noise, not speech: speech
// falls back between words.
const uint64_t kRisenFrames = 150;
const uint32_t kFramesPerSlot = 10;
const double kPi = 3.14159265358979323846;
const double kRate = kTakeRate;

// The cookbook's second-order Butterworth section at `hz`, high-pass or low-pass, with `q`.
SpeechBiquad Section(double hz, double q, bool highPass) {
  const double w = 2.0 * kPi * hz / kRate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  const double a0 = 1.0 + alpha;
  SpeechBiquad s;
  if (highPass) {
    s.b0 = (1.0 + c) / 2.0 / a0;
    s.b1 = -(1.0 + c) / a0;
  } else {
    s.b0 = (1.0 - c) / 2.0 / a0;
    s.b1 = (1.0 - c) / a0;
  }
  s.b2 = s.b0;
  s.a1 = -2.0 * c / a0;
  s.a2 = (1.0 - alpha) / a0;
  s.s1 = 0.0;
  s.s2 = 0.0;
  return s;
}

inline double Filter(SpeechBiquad& s, double x) {
  const double y = s.b0 * x + s.s1;
  s.s1 = s.b1 * x - s.a1 * y + s.s2;
  s.s2 = s.b2 * x - s.a2 * y;
  return y;
}

double NoiseFloorDb(const SpeechDetector& d) {
  if (d.slotsFilled == 0) {
    return FrameEnergyDb(d.slotPower / d.slotFrames, 1);
  }
  double floor = d.slotQuietest[0];
  for (int i = 1; i < d.slotsFilled; ++i) {
    if (d.slotQuietest[i] < floor) {
      floor = d.slotQuietest[i];
    }
  }
  return floor;
}

// Each slot's mean: the quietest of them is the floor, which the flicker of a narrow noise
// (the rumble of traffic) within a slot does not pull down.
void TrackNoiseFloor(SpeechDetector& d, double power, uint64_t frame) {
  d.slotPower += power;
  if (++d.slotFrames < kFramesPerSlot) {
    return;
  }
  const double slotDb = FrameEnergyDb(d.slotPower / d.slotFrames, 1);
  d.slotQuietest[d.slotNext] = slotDb;
  // The quietest slot since the sound last fell back is the level it rose to.
  if (frame + 1 >= d.risenSince + kFramesPerSlot &&
      (d.risenQuietest == 0.0 || slotDb < d.risenQuietest)) {
    d.risenQuietest = slotDb;
  }
  d.slotNext = (d.slotNext + 1) % kNoiseFloorSlots;
  if (d.slotsFilled < kNoiseFloorSlots) {
    ++d.slotsFilled;
  }
  d.slotFrames = 0;
  d.slotPower = 0.0;
}

// The room's noise has risen to `db`: the floor is that from now on, until a quieter slot.
void RaiseNoiseFloor(SpeechDetector& d, double db) {
  for (int i = 0; i < kNoiseFloorSlots; ++i) {
    d.slotQuietest[i] = db;
  }
  d.slotsFilled = kNoiseFloorSlots;
}

// The frames before the stretch that began at `since`, up to 3 s back and never before the
// end of the speech before it, that are loud against `floor` with gaps shorter than the
// hangover between them belong to its start.
uint64_t TraceBackStart(const SpeechDetector& d, uint64_t since, double floor) {
  uint64_t oldest = since > kRecentFrames - 1 ? since - (kRecentFrames - 1) : 0;
  if (d.lastEnd >= 0) {
    const uint64_t previous =
        (static_cast<uint64_t>(d.lastEnd) + kSpeechFrameSamples - 1) / kSpeechFrameSamples;
    if (previous > oldest) {
      oldest = previous;
    }
  }
  uint64_t start = since;
  int quiet = 0;
  for (uint64_t frame = since; frame-- > oldest;) {
    const double db = d.recentDb[frame % kRecentFrames];
    if (db > kQuietestSpeechDb && db > floor + kLoudAboveFloorDb) {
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

// A run of loud frames: how long they stay within kHeldWithinDb of their peak.
void TrackHeld(SpeechDetector& d, double db) {
  if (d.heldFrames > 0 && db >= d.runPeak - kHeldWithinDb) {
    ++d.heldFrames;
    if (db > d.runPeak) {
      d.runPeak = db;
    }
  } else {
    d.heldFrames = 1;
    d.runPeak = db;
  }
  if (d.heldFrames >= kHeldFrames) {
    d.held = true;
  }
}

// Where the speech going on ends so far: its latest loud frame's end and the quiet tail that a
// word's last sound fades into, but no further than `end`, the frames judged.
int64_t SpeechEnd(const SpeechDetector& d, int64_t end) {
  const int64_t tail = d.loudEnd + kTailSamples;
  return tail < end ? tail : end;
}

// The stretches, with frame number `frame` of energy `db` judged against `floor`.
void StepStretch(SpeechDetector& d, double db, double floor, uint64_t frame) {
  const int64_t end = static_cast<int64_t>((frame + 1) * kSpeechFrameSamples);
  const bool loud = db > kQuietestSpeechDb && db > floor + kLoudAboveFloorDb;
  if (loud) {
    if (!d.inStretch) {
      d.inStretch = true;
      d.inSpeech = false;
      d.held = false;
      d.fell = false;
      d.stretchSince = frame;
      d.heldFrames = 0;
    }
    d.quietFrames = 0;
    d.stretchNear = 0;
    d.loudEnd = end;
    TrackHeld(d, db);
  } else {
    d.heldFrames = 0;
    if (!d.inStretch) {
      return;
    }
    d.stretchNear = db < floor + kFallenAboveFloorDb ? d.stretchNear + 1 : 0;
    d.fell = d.fell || (d.held && d.stretchNear >= kFallenFrames);  // after a syllable
    if (d.inSpeech) {
      d.lastEnd = SpeechEnd(d, end);
    }
    if (++d.quietFrames >= kHangoverFrames) {
      if (d.inSpeech) {
        AddEvent(d, d.lastEnd, true);
      }
      d.inStretch = false;
      d.inSpeech = false;
      return;
    }
  }
  if (d.inStretch && !d.inSpeech && d.held && d.fell) {
    const int64_t start = static_cast<int64_t>(TraceBackStart(d, d.stretchSince, floor));
    if (d.firstStart < 0) {
      d.firstStart = start;
    }
    d.inSpeech = true;
    AddEvent(d, start, false);
  }
  if (d.inSpeech) {
    d.lastEnd = SpeechEnd(d, end);
  }
}

// A sound that has not fallen back near the floor for kRisenFrames is the room's noise: the
// floor rises to it, and a stretch that is not yet speech is judged again from where the
// sound rose, against that floor, so that a word spoken meanwhile is found from its start.
// Returns whether this frame was judged so.
bool TrackRisen(SpeechDetector& d, double db, double floor, uint64_t frame) {
  d.risenNear = db < floor + kFallenAboveFloorDb ? d.risenNear + 1 : 0;
  if (d.risenNear >= kFallenFrames) {
    d.risenSince = frame + 1;
    d.risenQuietest = 0.0;
    return false;
  }
  if (frame + 1 - d.risenSince < kRisenFrames) {
    return false;
  }
  const double raised = d.risenQuietest;
  RaiseNoiseFloor(d, raised);
  const uint64_t since = d.risenSince;
  d.risenQuietest = 0.0;
  d.risenSince = frame + 1;
  if (d.inSpeech) {
    return false;
  }
  d.inStretch = false;
  d.stretchNear = 0;
  for (uint64_t f = since; f <= frame; ++f) {
    StepStretch(d, d.recentDb[f % kRecentFrames], raised, f);
  }
  return true;
}

// One finished frame, number `frame`, of mean square `power`.
void JudgeFrame(SpeechDetector& d, double power, uint64_t frame) {
  d.lastPowers[frame % kSmoothedFrames] = power;
  const uint64_t count = frame < kSmoothedFrames ? frame + 1 : kSmoothedFrames;
  double sum = 0.0;
  for (uint64_t i = 0; i < count; ++i) {
    sum += d.lastPowers[i];
  }
  const double db = FrameEnergyDb(sum / static_cast<double>(count), 1);
  // The floor from before this frame: a loud frame must not raise its own threshold.
  const double floor = frame == 0 ? db : NoiseFloorDb(d);
  TrackNoiseFloor(d, power, frame);
  d.recentDb[frame % kRecentFrames] = static_cast<float>(db);
  if (!TrackRisen(d, db, floor, frame)) {
    StepStretch(d, db, floor, frame);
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
  // A click that is over without a syllable held holds no verdict back: the loud frames of a
  // word would have to come again and hold.
  if (detector.inStretch && !detector.inSpeech && (detector.held || detector.heldFrames > 0)) {
    return detector.stretchSince * kSpeechFrameSamples;
  }
  return detector.fed - detector.frameFilled;
}

void ResetSpeechDetector(SpeechDetector& detector) {
  detector = SpeechDetector();
  detector.band[0] = Section(300.0, 0.54119610, true);
  detector.band[1] = Section(300.0, 1.30656296, true);
  detector.band[2] = Section(4000.0, 0.70710678, false);
  detector.firstStart = -1;
  detector.lastEnd = -1;
}

void FeedSpeechDetector(SpeechDetector& detector, const int16_t* samples, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    double y = Filter(detector.band[0], samples[i]);
    y = Filter(detector.band[1], y);
    y = Filter(detector.band[2], y);
    detector.frameEnergy += y * y;
    ++detector.fed;
    if (++detector.frameFilled == kSpeechFrameSamples) {
      const double power = detector.frameEnergy / kSpeechFrameSamples;
      JudgeFrame(detector, power, detector.frames++);
      detector.frameEnergy = 0.0;
      detector.frameFilled = 0;
    }
  }
}
