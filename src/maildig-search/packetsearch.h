// The search of one QWK packet where it lies: CONTROL.DAT and HEADERS.DAT read first (and MESSAGES.DAT
// with them when it is small), then MESSAGES.DAT streamed once, each record taken as an import would
// store it (maildig_packet's reading) and searched by the scan engine in pieces of a few MiB held in
// memory, so that a packet of any size costs a few MiB.
// Nothing is written to the disk; an ARJ packet is unpacked by arj into a private directory that is
// removed again.
//
// The threads and the exports' ids need every record of a conference: with --thread, --mbox and --json
// the packet's conferences are held in memory whole while it is searched, and searched one after the
// other, each as a conference of the base is.
#pragma once

#include <memory>
#include <string>

#include "filters.h"
#include "options.h"
#include "output.h"
#include "search/expression.h"

struct PacketQuery {
  const Options* options;
  const Expression* expression;
  HeaderFilter filter;
};

// A search of the packet at `path` writes its results to `sink`: its matches (in the order
// of MESSAGES.DAT, or conference by conference where whole conferences are needed), then a line for
// each conference with -c or with a match with -l, the conferences that hold messages in CONTROL.DAT's
// order. A conference is the one a record's header names; records of conferences that CONTROL.DAT
// does not list are passed over, as the import passes them over. FAILED, with `problem` set, when the
// packet cannot be read, and NO_PACKET, with `problem` set, when it holds no CONTROL.DAT or no
// MESSAGES.DAT; what was written before stays.
enum class PacketOutcome { SEARCHED, NO_PACKET, FAILED };

class MemoryFile;
class ReadAheadThread;
struct ScanState;

// What a worker keeps from packet to packet: the room in memory of the pieces, the state of their
// scans, and the thread that reads MESSAGES.DAT ahead of the search, made once.
class PacketSearcher {
 public:
  PacketSearcher();
  ~PacketSearcher();
  PacketSearcher(const PacketSearcher&) = delete;
  PacketSearcher& operator=(const PacketSearcher&) = delete;

  PacketOutcome search(const std::string& path, const PacketQuery& query, const Expression* highlight,
                       TextSink& sink, OutputTotals& totals, std::string& problem);

 private:
  std::unique_ptr<MemoryFile> piece_;
  std::unique_ptr<ScanState> scan_;
  std::unique_ptr<ReadAheadThread> readAhead_;
};
