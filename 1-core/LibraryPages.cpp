#include "1-core/LibraryPages.h"

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace tarvelle {
namespace {

struct Range {
  std::uintptr_t start;
  std::uintptr_t end;
};

// True when the object patches its own code while it is loaded: then no page of it is the file's.
bool HasTextRelocations(const dl_phdr_info& object) {
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = object.dlpi_phdr[i];
    if (header.p_type != PT_DYNAMIC)
      continue;
    const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + header.p_vaddr);
    for (; entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag == DT_TEXTREL ||
          (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0)) {
        return true;
      }
    }
  }
  return false;
}

// The whole pages of the object's segments that are mapped without write permission and lie
// outside the part the loader relocates before making it read-only (PT_GNU_RELRO).
void NeverWrittenPages(const dl_phdr_info& object, std::uintptr_t pageSize,
                       std::vector<Range>& into) {
  Range relro{0, 0};
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = object.dlpi_phdr[i];
    if (header.p_type == PT_GNU_RELRO)
      relro = {object.dlpi_addr + header.p_vaddr,
               object.dlpi_addr + header.p_vaddr + header.p_memsz};
  }
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = object.dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0)
      continue;
    std::uintptr_t start = object.dlpi_addr + header.p_vaddr;
    std::uintptr_t end = start + header.p_filesz;
    if (start < relro.end && relro.start < end)
      continue;
    // Only pages wholly inside the segment: a page shared with a neighbour may be written.
    start = (start + pageSize - 1) & ~(pageSize - 1);
    end &= ~(pageSize - 1);
    if (start < end)
      into.push_back({start, end});
  }
}

struct Search {
  const std::set<std::string>* release = nullptr;
  std::set<std::string>* names = nullptr;
  std::vector<Range>* ranges = nullptr;
  std::uintptr_t pageSize = 4096;
};

int Visit(dl_phdr_info* object, std::size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  if (object->dlpi_name == nullptr || object->dlpi_name[0] == '\0')
    return 0;  // the program itself and the vDSO
  if (search->names != nullptr)
    search->names->insert(object->dlpi_name);
  if (search->ranges != nullptr && search->release->count(object->dlpi_name) != 0 &&
      !HasTextRelocations(*object)) {
    NeverWrittenPages(*object, search->pageSize, *search->ranges);
  }
  return 0;
}

}  // namespace

std::set<std::string> LoadedObjects() {
  std::set<std::string> names;
  Search search;
  search.names = &names;
  ::dl_iterate_phdr(&Visit, &search);
  return names;
}

void ReleaseUnwrittenPages(const std::set<std::string>& objects) {
  std::vector<Range> ranges;
  Search search;
  search.release = &objects;
  search.ranges = &ranges;
  search.pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  ::dl_iterate_phdr(&Visit, &search);
  // Outside the loader's lock that dl_iterate_phdr holds.
  for (const Range& range : ranges)
    ::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED);
  ::malloc_trim(0);
}

}  // namespace tarvelle
