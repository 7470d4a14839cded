// The pupils an analysis or an output reads, without copying them: a list of attempts (as values
// or as shared ones) or a list of pointers into the one that holds them (the rows a table shows, in its order). At a
// school's archive a copy of the shown attempts is tens of megabytes; a pointer each is under one.
// Only for the length of a call: the lists it looks into must outlive it and stay unchanged.
#pragma once

#include "reading/format.h"

#include <iterator>

namespace report {

class PupilRows {
public:
    PupilRows() = default;
    PupilRows(const QList<PupilResult> &pupils) : m_pupils(&pupils) {}
    PupilRows(const QList<const PupilResult *> &refs) : m_refs(&refs) {}
    PupilRows(const QList<Attempt> &attempts) : m_attempts(&attempts) {}

    qsizetype size() const
    {
        return m_pupils ? m_pupils->size() : m_refs ? m_refs->size() : m_attempts ? m_attempts->size() : 0;
    }
    bool isEmpty() const { return size() == 0; }
    const PupilResult &operator[](qsizetype i) const
    {
        return m_pupils ? (*m_pupils)[i] : m_refs ? *(*m_refs)[i] : *(*m_attempts)[i];
    }
    const PupilResult &first() const { return (*this)[0]; }
    // Rows by pointer lie wherever their attempts were made: a pass asks for them ahead.
    void ahead(qsizetype i) const
    {
        constexpr qsizetype Distance = 8;
        if (m_refs && i + Distance < m_refs->size())
            prefetchFigures((*m_refs)[i + Distance]);
        else if (m_attempts && i + Distance < m_attempts->size())
            prefetchFigures((*m_attempts)[i + Distance].operator->());
    }

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = PupilResult;
        using difference_type = qsizetype;
        using pointer = const PupilResult *;
        using reference = const PupilResult &;
        const_iterator() = default;
        const_iterator(const PupilRows *rows, qsizetype i) : m_rows(rows), m_i(i) {}
        reference operator*() const { return (*m_rows)[m_i]; }
        pointer operator->() const { return &(*m_rows)[m_i]; }
        reference operator[](difference_type n) const { return (*m_rows)[m_i + n]; }
        const_iterator &operator++()
        {
            m_rows->ahead(++m_i);
            return *this;
        }
        const_iterator operator++(int)
        {
            auto t = *this;
            ++*this;
            return t;
        }
        const_iterator &operator--() { --m_i; return *this; }
        const_iterator operator--(int) { auto t = *this; --m_i; return t; }
        const_iterator &operator+=(difference_type n) { m_i += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_i -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_i - b.m_i; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_i == b.m_i; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_i <=> b.m_i; }

    private:
        const PupilRows *m_rows = nullptr;
        qsizetype m_i = 0;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    const QList<PupilResult> *m_pupils = nullptr;
    const QList<const PupilResult *> *m_refs = nullptr;
    const QList<Attempt> *m_attempts = nullptr;
};

} // namespace report
