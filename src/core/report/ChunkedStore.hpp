#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// Many values of one kind in chunks of some 1 MiB: grown without moving what it holds, and
// with little beside them, as a report may hold millions of responses.
template <class T> class ChunkedStore {
public:
    static constexpr size_t kPerChunk = (size_t(1) << 20) / sizeof(T);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return chunks_[i / kPerChunk][i % kPerChunk]; }
    const T& operator[](size_t i) const { return chunks_[i / kPerChunk][i % kPerChunk]; }

    void push_back(const T& v) {
        if (size_ == chunks_.size() * kPerChunk)
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(kPerChunk));
        (*this)[size_++] = v;
    }
    template <class It> void append(It from, It to) {
        for (; from != to; ++from) push_back(*from);
    }
    // Keeps the first n (n no more than size()).
    void shrink(size_t n) {
        size_ = n;
        chunks_.resize((n + kPerChunk - 1) / kPerChunk);
    }

    template <class Store, class V> class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;
        Iter(Store* s, size_t i) : s_(s), i_(i) {}
        V& operator*() const { return (*s_)[i_]; }
        V* operator->() const { return &(*s_)[i_]; }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iter& o) const { return i_ == o.i_; }
        size_t index() const { return i_; }

    private:
        Store* s_;
        size_t i_;
    };
    using iterator = Iter<ChunkedStore, T>;
    using const_iterator = Iter<const ChunkedStore, const T>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
};
