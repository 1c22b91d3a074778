#pragma once

#include <QtGlobal>

#include <cstddef>
#include <initializer_list>

// The successors of one word: 32-bit word numbers in one contiguous array,
// with repeats. Most words of a chat are seen only once or twice, so the
// first two links live inside the record and cost no allocation; longer lists
// grow by half their size, which keeps the unused tail small on big chains.
class LinkList {
 public:
  LinkList() noexcept {}
  LinkList(std::initializer_list<qint32> links);
  LinkList(const LinkList& other);
  LinkList(LinkList&& other) noexcept;
  LinkList& operator=(const LinkList& other);
  LinkList& operator=(LinkList&& other) noexcept;
  ~LinkList();

  qint32 size() const { return m_size; }
  // Links it holds before it grows.
  qint32 capacity() const { return m_cap; }
  bool empty() const { return m_size == 0; }
  const qint32* data() const { return m_cap > InlineCap ? m_heap : m_inline; }
  qint32* data() { return m_cap > InlineCap ? m_heap : m_inline; }
  // Entries count from 0 here; link number j of the chain is entry j - 1.
  qint32 operator[](qint32 i) const { return data()[i]; }
  const qint32* begin() const { return data(); }
  const qint32* end() const { return data() + m_size; }
  qint32 front() const { return data()[0]; }
  qint32 back() const { return data()[m_size - 1]; }

  void push_back(qint32 link) {
    if (m_size == m_cap) grow(qint64(m_size) + 1);
    data()[m_size++] = link;
  }
  // Appends n links at once.
  void append(const qint32* links, qint32 n);
  void reserve(qint32 n) {
    if (n > m_cap) setCapacity(n);
  }
  void clear() { m_size = 0; }
  // Keeps the first n links (n <= size()).
  void truncate(qint32 n) { m_size = n; }
  // Gives back the unused tail.
  void shrink_to_fit();
  // Bytes allocated outside the record.
  std::size_t heapBytes() const { return m_cap > InlineCap ? std::size_t(m_cap) * sizeof(qint32) : 0; }

  bool operator==(const LinkList& other) const;
  bool operator!=(const LinkList& other) const { return !(*this == other); }

 private:
  static constexpr qint32 InlineCap = 2;

  void grow(qint64 needed);
  void setCapacity(qint32 cap);
  // Takes other's links and storage, leaving it empty; frees nothing.
  void takeFrom(LinkList& other) noexcept;

  union {
    qint32 m_inline[InlineCap];
    qint32* m_heap;
  };
  qint32 m_size = 0;
  qint32 m_cap = InlineCap;
};
