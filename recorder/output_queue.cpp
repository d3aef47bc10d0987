/*
 * Holds the lines waiting for standard output, in order. The caller serializes access
 * (output_writer.cpp holds its mutex). A new level line replaces a waiting one when only AUDIO
 * lines stand between them. AUDIO lines are held to a bound of frames by dropping the oldest
 * unsealed ones. Sealing marks every waiting AUDIO line, and later bounds then neither count nor
 * drop it.
 */
#include "recorder/output_queue.h"

#include <utility>

void QueueOutputLine(std::deque<OutputLine>& queue, const std::string& text, bool isLevel) {
  if (isLevel) {
    // Scans back from the newest line. Only AUDIO lines may be passed over; any other kind ends
    // the search, so no level line is ever moved past a control line.
    for (auto line = queue.rbegin(); line != queue.rend(); ++line) {
      if (line->kind == OutputKind::Level) {
        // std::next(line).base() is the forward iterator for the element `line` points at.
        queue.erase(std::next(line).base());
        break;
      }
      if (line->kind != OutputKind::Audio) {
        break;
      }
    }
  }
  OutputLine line;
  line.text = text;
  line.isLevel = isLevel;
  line.kind = isLevel ? OutputKind::Level : OutputKind::Control;
  queue.push_back(line);
}

uint64_t QueueAudioLine(std::deque<OutputLine>& queue, std::string text, uint64_t frames,
                        uint64_t boundFrames) {
  OutputLine added;
  added.text = std::move(text);
  added.isLevel = false;
  added.kind = OutputKind::Audio;
  added.audioFrames = frames;
  queue.push_back(std::move(added));
  uint64_t waiting = 0;
  for (const OutputLine& line : queue) {
    if (line.kind == OutputKind::Audio && !line.sealed) {
      waiting += line.audioFrames;
    }
  }
  uint64_t dropped = 0;
  // Stops before the last element, which is the line just pushed. Example: bound 100, waiting 60
  // and 50, a new 30: 140 > 100, so the 60 is dropped, leaving 80, and 60 is returned.
  for (auto line = queue.begin(); waiting > boundFrames && line + 1 != queue.end();) {
    if (line->kind != OutputKind::Audio || line->sealed) {
      ++line;
      continue;
    }
    waiting -= line->audioFrames;
    dropped += line->audioFrames;
    line = queue.erase(line);
  }
  return dropped;
}

// Sealed lines drop out of the count in QueueAudioLine, so the bound afterwards applies only to
// AUDIO lines queued after this call.
void SealAudioLines(std::deque<OutputLine>& queue) {
  for (OutputLine& line : queue) {
    if (line.kind == OutputKind::Audio) {
      line.sealed = true;
    }
  }
}
