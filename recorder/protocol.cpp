#include "recorder/protocol.h"

#include <atomic>

namespace {

struct ProtocolEntry {
  ProtocolItem item;
  int since;  // the first protocol that has it
};

const ProtocolEntry kItems[] = {
    {ProtocolItem::DeviceLine, 2},    {ProtocolItem::TakeLine, 2},
    {ProtocolItem::AutoStopLine, 2},  {ProtocolItem::PauseAnswers, 2},
    {ProtocolItem::PauseCommands, 2}, {ProtocolItem::SilenceWarning, 2},
    {ProtocolItem::AudioLines, 2},    {ProtocolItem::SpeechLines, 2},
    {ProtocolItem::DropWarning, 2},   {ProtocolItem::NameWarning, 2},
};

// Set once at the start, before any thread that writes or reads lines exists.
std::atomic<int> gSpokenProtocol(1);

}  // namespace

bool ProtocolHas(int protocol, ProtocolItem item) {
  for (const ProtocolEntry& entry : kItems) {
    if (entry.item == item) {
      return protocol >= entry.since;
    }
  }
  return false;
}

void SetSpokenProtocol(int protocol) {
  gSpokenProtocol.store(protocol);
}

int SpokenProtocol() {
  return gSpokenProtocol.load();
}

bool SpokenProtocolHas(ProtocolItem item) {
  return ProtocolHas(SpokenProtocol(), item);
}
