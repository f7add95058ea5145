/*
 * Hands blocks between a reader thread and the caller through a fixed pool of kQueuedBlocks + 2
 * blocks. Read takes a free block, Fill copies rows into it, and the block is queued in mFull.
 * Next gives the caller's previous block back to mFree, takes the oldest full one and converts it
 * outside the lock. One mutex guards the lists and flags, and one condition variable wakes either
 * side.
 */
#include "migration/RowPipeline.h"

#include "migration/DataCopier.h"
#include "platform/odbc/RecordSet.h"
#include "platform/text/Base64.h"
#include "platform/text/TextEncodings.h"

#include <cstring>
#include <utility>

namespace tq::migration {

namespace {

// Eight bytes at a time: every text value of a row passes through here.
bool IsAscii(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    // Every byte is ORed into one 64-bit word, so a single test of each byte's top bit at the end
    // covers all of them; memcpy avoids an unaligned load.
    quint64 high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 eight;
        std::memcpy(&eight, p, sizeof eight);
        high |= eight;
    }
    for (; n > 0; ++p, --n)
        high |= quint64(static_cast<unsigned char>(*p));
    return (high & 0x8080808080808080u) == 0;
}

} // namespace

RowPipeline::RowPipeline(std::unique_ptr<tq::odbc::RecordSet> rs, std::vector<ColumnPlan> columns,
                         int encodingIndex, bool withFile)
    : mRecordSet(std::move(rs)), mColumns(std::move(columns)), mWithFile(withFile),
      mConverter(std::make_unique<text::Converter>(encodingIndex)) {
    // The queue, one block the caller holds and one being filled.
    for (size_t i = 0; i < kQueuedBlocks + 2; ++i) {
        mBlocks.push_back(std::make_unique<RowBlock>());
        mFree.push_back(mBlocks.back().get());
    }
    mThread = std::thread([this] { Read(); });
}

RowPipeline::~RowPipeline() {
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mChanged.notify_all();
    mThread.join();
}

const RowBlock* RowPipeline::Next() {
    std::unique_lock lock(mMutex);
    if (mCurrent) {
        // The previous block goes back to the free list here, which is why a returned block is
        // valid only until the next call.
        mFree.push_back(std::exchange(mCurrent, nullptr));
        mChanged.notify_all();
    }
    mChanged.wait(lock, [this] { return !mFull.empty() || mDone; });
    if (mFull.empty())
        return nullptr;
    mCurrent = mFull.front();
    mFull.pop_front();
    mChanged.notify_all();
    // Converting after unlocking lets the reader fill the next block meanwhile.
    lock.unlock();
    Convert(*mCurrent);
    return mCurrent;
}

QString RowPipeline::Error() const {
    std::lock_guard lock(mMutex);
    return mError;
}

void RowPipeline::Read() {
    QString error;
    try {
        for (;;) {
            RowBlock* block = nullptr;
            {
                std::unique_lock lock(mMutex);
                mChanged.wait(lock, [this] { return !mFree.empty() || mStop; });
                if (mStop)
                    break;
                block = mFree.back();
                mFree.pop_back();
            }
            const bool more = Fill(*block);
            std::lock_guard lock(mMutex);
            // A fill that yielded no rows goes back to the free list, so the caller never gets an
            // empty block.
            if (block->rows > 0)
                mFull.push_back(block);
            else
                mFree.push_back(block);
            mChanged.notify_all();
            if (!more)
                break;
        }
        if (mRecordSet->Error())
            error = mRecordSet->ErrorMessage();
    } catch (const std::exception& e) {
        // Catching here keeps an exception from leaving the thread function, which would call
        // std::terminate; the message reaches the caller through Error.
        error = QStringLiteral("[HY001] %1").arg(QString::fromLocal8Bit(e.what()));
    }
    mRecordSet->Close(); // on the thread that used it
    std::lock_guard lock(mMutex);
    mError = error;
    // mError is set under the same lock before mDone, so a caller that got null from Next reads
    // the final message.
    mDone = true;
    mChanged.notify_all();
}

// Fills block with the next rows' values as read; false when the record set has no more.
bool RowPipeline::Fill(RowBlock& block) {
    block.cells.clear();
    block.bytes.clear();
    block.rows = mRecordSet->CopyRows(kBlockRows, kBlockBytes, block.bytes, block.cells);
    return !mRecordSet->EOF();
}

// Makes the block's values and data file records from its cells.
void RowPipeline::Convert(RowBlock& block) {
    using Kind = tq::sqlite::BoundValue::Kind;
    block.values.clear();
    block.values.reserve(block.cells.size());
    block.file.resize(0);
    // A deque, so views into earlier entries stay valid as more are added.
    block.made.clear();
    const bool sourceIsUTF8 = mConverter->IsUTF8();
    const char* const bytesBegin = block.bytes.data();
    const char* const bytesEnd = bytesBegin + block.bytes.size();
    // A value that does not point into the block's bytes is kept beside them.
    auto keep = [&](QByteArrayView v) {
        // Empty views and views into bytes need no copy; a view into fromEncoding or the reused
        // scratch would not outlive this cell.
        if (v.isEmpty() || (v.data() >= bytesBegin && v.data() < bytesEnd))
            return v;
        block.made.push_back(v.toByteArray());
        return QByteArrayView(block.made.back());
    };
    const size_t columns = mColumns.size();
    char scratch[32];
    for (size_t k = 0; k < block.cells.size(); ++k) {
        // With 3 columns, cell 7 is row 2, column 1, counting from 0.
        const ColumnPlan& column = mColumns[k % columns];
        const tq::odbc::RecordSet::Span cell = block.cells[k];
        tq::sqlite::BoundValue value;
        // A negative size is NULL: the value stays default-constructed and a file record gets only
        // its tab.
        if (cell.size >= 0) {
            const QByteArrayView bytes(bytesBegin + cell.at, cell.size);
            if (column.kind == ColumnPlan::Kind::Binary) {
                value = {Kind::Blob, bytes, 0, 0};
                if (mWithFile)
                    block.file += text::EncodeBase64(bytes, 76);
            } else {
                QByteArray fromEncoding;
                QByteArrayView utf8 = bytes;
                // Conversion is skipped only for ASCII text from a UTF-8 source, which is already
                // valid UTF-8.
                if (column.kind == ColumnPlan::Kind::Text && !bytes.isEmpty() &&
                    !(sourceIsUTF8 && IsAscii(bytes)))
                    utf8 = fromEncoding = mConverter->ToUTF8(bytes);
                const ConvertedText c = ConvertText(column, utf8, scratch);
                value = c.value;
                if (value.kind == Kind::Text)
                    value.bytes = keep(value.bytes);
                if (mWithFile)
                    block.file += c.file;
            }
        }
        block.values.push_back(value);
        if (mWithFile) {
            block.file += '\t';
            if ((k + 1) % columns == 0)
                block.file += '\n';
        }
    }
}

} // namespace tq::migration
