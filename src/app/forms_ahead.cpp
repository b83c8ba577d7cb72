#include "app/forms_ahead.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

namespace zorva {
namespace {

// Thrown through a parse that waits for a header when the run ends without one.
struct Abandoned {};

}  // namespace

FormsAhead::FormsAhead(const std::vector<FormRead>& order, std::size_t groups,
                       platform::ReadAhead::Bounds bounds)
    : order_(order),
      // One more than the files in flight: the read a take lets begin never writes where the
      // result taken is still to be moved out.
      parsed_(platform::ReadAhead::in_flight(bounds) + 1),
      headers_(groups),
      most_parses_(std::max(bounds.reads, 1u)),
      ahead_(
          order.size(), [this](std::size_t index) { return order_[index].form->path(); }, bounds,
          [this](std::size_t index, platform::FileBytes& bytes) { parse(index, bytes); },
          [this](std::size_t index) { return reuses_header_read(index); }) {}

FormsAhead::~FormsAhead() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  published_.notify_all();
  parse_room_.notify_all();
}

// A group's first form is parsed twice, for its header and for its body: both on the run's own
// thread, so that the memory the first parse frees serves the second. Parsed on two reading
// threads, each parse would take its memory in its own thread's heap, which keeps it: a form of
// 300,000 XML names costs 20 MiB for each.
bool FormsAhead::parsed_by_the_run(std::size_t index) const {
  const FormRead& read = order_[index];
  return read.type == ReadType::header ||
         (index > 0 && order_[index - 1].type == ReadType::header &&
          order_[index - 1].form == read.form);
}

// On a reading thread, or the run's where there are none. A body's parse waits for its group's
// header, which the run gives once it has taken the group's header read: the header read comes
// first in the order, so that every parse waited for is begun.
void FormsAhead::parse(std::size_t index, platform::FileBytes& bytes) {
  Parsed& parsed = parsed_[index % parsed_.size()];
  if (parsed_by_the_run(index)) {
    parsed.bytes = std::move(bytes);
    return;
  }
  const FormRead& read = order_[index];
  const std::filesystem::path form = read.form->path();
  const HeaderLabels& header = header_of(read.group_index);
  // Room to parse taken once the header is there, so that no parse holds it while it waits: a
  // place among the parses at once, and room for what the form's XML inflates to, as it declares
  // it. A form of megabytes of text is parsed with few others, however many reads are in flight;
  // one larger than all the room, alone.
  const std::uint64_t size =
      std::min(parse_bytes_per_xml_byte * reading_size(bytes.view()), parse_bytes_room);
  {
    std::unique_lock lock(mutex_);
    parse_room_.wait(lock, [&] {
      return closing_ || (parsing_ < most_parses_ && parse_bytes_ + size <= parse_bytes_room);
    });
    if (closing_) throw Abandoned{};
    ++parsing_;
    parse_bytes_ += size;
  }
  struct Room {
    FormsAhead& ahead;
    std::uint64_t size;
    ~Room() {
      {
        const std::lock_guard lock(ahead.mutex_);
        --ahead.parsing_;
        ahead.parse_bytes_ -= size;
      }
      ahead.parse_room_.notify_all();
    }
  } room{*this, size};
  parsed.body = read_body(form, bytes.view(), header);
  // A large form's parse may have freed much in this thread's heap: given back once large
  // parses took enough. A typical form's frees little.
  constexpr std::size_t large_form = 256 << 10;
  const bool large = bytes.view().size() >= large_form;
  bytes = platform::FileBytes();  // parsed: the bytes are given back at once
  if (large) platform::give_back_freed_memory(size);
}

const HeaderLabels& FormsAhead::header_of(std::size_t group) {
  std::unique_lock lock(mutex_);
  published_.wait(lock, [&] { return closing_ || headers_[group].has_value(); });
  if (!headers_[group]) throw Abandoned{};
  return *headers_[group];  // never changed once given
}

void FormsAhead::publish_header(std::size_t group, const HeaderLabels& header) {
  {
    const std::lock_guard lock(mutex_);
    if (!headers_[group]) headers_[group] = header;
  }
  published_.notify_all();
}

void FormsAhead::check_only(std::size_t group) {
  {
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i <= group; ++i)
      if (!headers_[i]) headers_[i].emplace();
  }
  published_.notify_all();
}

bool FormsAhead::reuses_header_read(std::size_t index) const {
  return order_[index].type == ReadType::body && parsed_by_the_run(index);
}

bool FormsAhead::take_read(std::size_t index) {
  // A header read's bytes, or the failure of its read, are kept for the body read of the same
  // form after it, which reads nothing again.
  const bool kept = index + 1 < order_.size() && reuses_header_read(index + 1);
  kept_ = platform::FileBytes();
  kept_failure_ = nullptr;
  try {
    ahead_.next(index);
  } catch (const Error&) {
    if (kept) kept_failure_ = std::current_exception();
    throw;
  }
  if (kept) kept_ = std::move(parsed_[index % parsed_.size()].bytes);
  return kept;
}

std::optional<FormRow> FormsAhead::take_header(std::size_t index) {
  if (take_read(index)) return read_header(order_[index].form->path(), kept_.view());
  const platform::FileBytes bytes = std::move(parsed_[index % parsed_.size()].bytes);
  return read_header(order_[index].form->path(), bytes.view());
}

void FormsAhead::skip(std::size_t index) {
  take_read(index);
  parsed_[index % parsed_.size()] = Parsed{};
}

BodyRead FormsAhead::take_body(std::size_t index) {
  if (reuses_header_read(index)) {
    ahead_.next(index);  // nothing read: the header read's bytes are kept
    if (kept_failure_) std::rethrow_exception(std::exchange(kept_failure_, nullptr));
    const platform::FileBytes bytes = std::move(kept_);
    const FormRead& read = order_[index];
    return read_body(read.form->path(), bytes.view(), header_of(read.group_index));
  }
  ahead_.next(index);
  Parsed& parsed = parsed_[index % parsed_.size()];
  if (parsed_by_the_run(index)) {
    const platform::FileBytes bytes = std::move(parsed.bytes);
    const FormRead& read = order_[index];
    return read_body(read.form->path(), bytes.view(), header_of(read.group_index));
  }
  return std::exchange(parsed.body, BodyRead{});
}

}  // namespace zorva
