#include "reading/collation.h"

#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace report {

namespace {

// A collator set as QCollator sets one for QLocale(Russian, Russia) with numeric mode, so that the
// ranks agree with what the rest of the program compares with QCollator.
struct Collator {
    UCollator *collator = nullptr;
    Collator()
    {
        UErrorCode status = U_ZERO_ERROR;
        collator = ucol_open("ru", &status);
        if (U_FAILURE(status)) {
            collator = nullptr;
            return;
        }
        for (const auto &[attribute, value] : {std::pair{UCOL_NORMALIZATION_MODE, UCOL_ON}, std::pair{UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH},
                                              std::pair{UCOL_NUMERIC_COLLATION, UCOL_ON}, std::pair{UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE}}) {
            status = U_ZERO_ERROR;
            ucol_setAttribute(collator, attribute, value, &status);
        }
    }
    ~Collator()
    {
        if (collator)
            ucol_close(collator);
    }
    Collator(const Collator &) = delete;
    Collator &operator=(const Collator &) = delete;
};

// A text's key where the sort can reach it: its first eight bytes as a number, compared first,
// then the whole key only where those are alike. Keys end with their only zero byte.
struct Key {
    quint64 head;
    const char *key;
    quint32 text;
};

bool before(const Key &a, const Key &b)
{
    if (a.head != b.head)
        return a.head < b.head;
    return std::strcmp(a.key, b.key) < 0;
}

bool alike(const Key &a, const Key &b)
{
    return a.head == b.head && std::strcmp(a.key, b.key) == 0;
}

constexpr size_t SliceSize = 4096;

// The ranks of `count` texts that differ from each other.
std::vector<quint32> rankDistinct(size_t count, const std::function<const QString &(size_t)> &text, QThreadPool &pool)
{
    // Each slice of texts is collated into one block of its own and sorted on a thread, with a
    // collator of its own (one is not to be shared); then the slices are merged two by two.
    std::vector<Key> keys(count);
    std::vector<std::string> blocks((count + SliceSize - 1) / SliceSize);
    std::vector<size_t> slices;
    for (size_t from = 0; from < count; from += SliceSize)
        slices.push_back(from);
    const auto collate = [&](size_t from) {
        const size_t to = std::min(count, from + SliceSize);
        const Collator c;
        std::string &block = blocks[from / SliceSize];
        std::vector<size_t> at(to - from);
        for (size_t i = from; i < to; ++i) {
            const QString &t = text(i);
            at[i - from] = block.size();
            if (!c.collator) { // no collation data: the code points' order
                const QByteArray utf8 = t.toUtf8();
                block.append(utf8.constData(), size_t(utf8.size()));
                block.push_back('\0');
                continue;
            }
            for (size_t room = 16 + size_t(t.size()) * 2;;) {
                const size_t start = block.size();
                block.resize(start + room);
                const int32_t size = ucol_getSortKey(c.collator, reinterpret_cast<const UChar *>(t.constData()), int32_t(t.size()),
                                                     reinterpret_cast<uint8_t *>(block.data() + start), int32_t(room));
                if (size_t(size) <= room) {
                    block.resize(start + size_t(size)); // with its closing zero
                    break;
                }
                block.resize(start);
                room = size_t(size);
            }
        }
        for (size_t i = from; i < to; ++i) {
            const char *key = block.data() + at[i - from];
            quint64 head = 0;
            for (size_t b = 0; b < 8; ++b) {
                const unsigned char byte = static_cast<unsigned char>(key[b]);
                head = head << 8 | byte;
                if (byte == 0) { // the rest of the head stays zero, as a shorter key sorts first
                    head <<= 8 * (7 - b);
                    break;
                }
            }
            keys[i] = {head, key, quint32(i)};
        }
        std::sort(keys.begin() + qsizetype(from), keys.begin() + qsizetype(to), before);
    };
    if (slices.size() > 1)
        QtConcurrent::blockingMap(&pool, slices, collate);
    else if (!slices.empty())
        collate(0);
    for (size_t width = SliceSize; width < count; width *= 2) {
        std::vector<size_t> pairs;
        for (size_t from = 0; from + width < count; from += 2 * width)
            pairs.push_back(from);
        QtConcurrent::blockingMap(&pool, pairs, [&](size_t from) {
            const auto first = keys.begin() + qsizetype(from);
            std::inplace_merge(first, first + qsizetype(width), keys.begin() + qsizetype(std::min(count, from + 2 * width)), before);
        });
    }
    std::vector<quint32> rank(count, 0);
    quint32 r = 0;
    for (size_t k = 0; k < count; ++k) {
        if (k > 0 && !alike(keys[k - 1], keys[k]))
            ++r;
        rank[keys[k].text] = r;
    }
    return rank;
}

} // namespace

std::vector<quint32> collationRanks(size_t count, const std::function<const QString &(size_t)> &text, QThreadPool &pool,
                                    QString (*order)(const QString &))
{
    // The same texts are found side by side in a sort of the items by their texts' hashes, the
    // texts compared only where those are equal: cheaper than a table of a hundred thousand
    // texts, or a sort comparing texts far apart in memory. Each distinct one is collated once.
    struct Hashed {
        size_t hash;
        quint32 item;
    };
    std::vector<Hashed> byText(count);
    for (size_t i = 0; i < count; ++i)
        byText[i] = {qHash(text(i)), quint32(i)};
    std::sort(byText.begin(), byText.end(), [&](const Hashed &a, const Hashed &b) {
        if (a.hash != b.hash)
            return a.hash < b.hash;
        return text(a.item) < text(b.item);
    });
    const auto sameText = [&](size_t i) { return byText[i].hash == byText[i - 1].hash && text(byText[i].item) == text(byText[i - 1].item); };
    std::vector<quint32> distinct; // the first item of each run of the same text
    for (size_t i = 0; i < count; ++i)
        if (i == 0 || !sameText(i))
            distinct.push_back(byText[i].item);
    std::vector<QString> ordered; // the distinct texts as they are collated, where they differ
    if (order) {
        ordered.reserve(distinct.size());
        for (const quint32 d : distinct)
            ordered.push_back(order(text(d)));
    }
    const std::vector<quint32> rankOf = rankDistinct(
        distinct.size(), [&](size_t d) -> const QString & { return order ? ordered[d] : text(distinct[d]); }, pool);
    // Along the runs again: each item takes its run's rank.
    std::vector<quint32> rank(count);
    size_t run = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && !sameText(i))
            ++run;
        rank[byText[i].item] = rankOf[run];
    }
    return rank;
}

} // namespace report
