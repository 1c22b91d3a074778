/*
 * Stores a list of links either inside the record or in a malloc block, with m_cap alone telling
 * which: above InlineCap the union holds m_heap, otherwise the links themselves. Appends that
 * outgrow the capacity go through grow, which picks a new size, and setCapacity then moves the
 * links and switches the storage. Copies get storage of their own, while moves hand the block
 * over.
 */
#include "ai/LinkList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

LinkList::LinkList(std::initializer_list<qint32> links) {
  reserve(qint32(links.size()));
  for (const qint32 l : links) push_back(l);
}

LinkList::LinkList(const LinkList& other) {
  if (other.m_size > InlineCap) setCapacity(other.m_size);
  std::memcpy(data(), other.data(), std::size_t(other.m_size) * sizeof(qint32));
  m_size = other.m_size;
}

LinkList::LinkList(LinkList&& other) noexcept { takeFrom(other); }

LinkList& LinkList::operator=(const LinkList& other) {
  if (this == &other) return *this;
  // Emptied first, so moving out of the inline storage copies no stale links, and a failed
  // allocation leaves an empty list.
  m_size = 0;
  reserve(other.m_size);
  std::memcpy(data(), other.data(), std::size_t(other.m_size) * sizeof(qint32));
  m_size = other.m_size;
  return *this;
}

LinkList& LinkList::operator=(LinkList&& other) noexcept {
  if (this == &other) return *this;
  // takeFrom overwrites the pointer without freeing it.
  if (m_cap > InlineCap) std::free(m_heap);
  takeFrom(other);
  return *this;
}

void LinkList::takeFrom(LinkList& other) noexcept {
  m_size = other.m_size;
  m_cap = other.m_cap;
  if (m_cap > InlineCap) {
    m_heap = other.m_heap;
  } else {
    m_inline[0] = other.m_inline[0];
    m_inline[1] = other.m_inline[1];
  }
  other.m_size = 0;
  // Back to inline, so other's destructor does not free the block handed over.
  other.m_cap = InlineCap;
}

LinkList::~LinkList() {
  if (m_cap > InlineCap) std::free(m_heap);
}

void LinkList::append(const qint32* links, qint32 n) {
  if (n <= 0) return;
  if (qint64(m_size) + n > m_cap) grow(qint64(m_size) + n);
  std::memcpy(data() + m_size, links, std::size_t(n) * sizeof(qint32));
  m_size += n;
}

void LinkList::grow(qint64 needed) {
  constexpr qint64 most = std::numeric_limits<qint32>::max();
  if (needed > most) throw std::bad_alloc();
  // Capacities run 2, 4, 6, 9 when links come singly; 64-bit sums cannot overflow near the limit.
  const qint64 grown = std::max<qint64>({needed, qint64(m_cap) + m_cap / 2, 4});
  setCapacity(qint32(std::min(grown, most)));
}

// cap must be at least m_size.
void LinkList::setCapacity(qint32 cap) {
  if (cap <= InlineCap) {
    if (m_cap > InlineCap) {
      // m_inline overlays m_heap, so the copy below destroys the pointer.
      qint32* old = m_heap;
      std::memcpy(m_inline, old, std::size_t(m_size) * sizeof(qint32));
      std::free(old);
      m_cap = InlineCap;
    }
    return;
  }
  if (m_cap > InlineCap) {
    void* grown = std::realloc(m_heap, std::size_t(cap) * sizeof(qint32));
    // A failed realloc keeps the old block, so the list stays intact.
    if (!grown) throw std::bad_alloc();
    m_heap = static_cast<qint32*>(grown);
  } else {
    auto* fresh = static_cast<qint32*>(std::malloc(std::size_t(cap) * sizeof(qint32)));
    if (!fresh) throw std::bad_alloc();
    // The inline links one by one: a call to memcpy costs more for two.
    for (qint32 k = 0; k < m_size; ++k) fresh[k] = m_inline[k];
    m_heap = fresh;
  }
  m_cap = cap;
}

void LinkList::shrink_to_fit() {
  if (m_cap > InlineCap && m_size < m_cap) setCapacity(m_size);
}

bool LinkList::operator==(const LinkList& other) const {
  return m_size == other.m_size && std::equal(begin(), end(), other.begin());
}
