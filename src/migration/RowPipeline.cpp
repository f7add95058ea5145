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

// What the reader needs besides the block: the converter lives on the reader's thread.
class Filler {
public:
    explicit Filler(int encodingIndex)
        : converter(encodingIndex), sourceIsUTF8(converter.IsUTF8()) {}
    text::Converter converter;
    const bool sourceIsUTF8;
    QByteArray converted;
};

RowPipeline::RowPipeline(std::unique_ptr<tq::odbc::RecordSet> rs, std::vector<ColumnPlan> columns,
                         int encodingIndex, bool withFile)
    : mRecordSet(std::move(rs)), mColumns(std::move(columns)), mEncodingIndex(encodingIndex),
      mWithFile(withFile) {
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
        mFree.push_back(std::exchange(mCurrent, nullptr));
        mChanged.notify_all();
    }
    mChanged.wait(lock, [this] { return !mFull.empty() || mDone; });
    if (mFull.empty())
        return nullptr;
    mCurrent = mFull.front();
    mFull.pop_front();
    mChanged.notify_all();
    return mCurrent;
}

QString RowPipeline::Error() const {
    std::lock_guard lock(mMutex);
    return mError;
}

void RowPipeline::Read() {
    QString error;
    try {
        Filler filler(mEncodingIndex);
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
            const bool more = Fill(*block, filler);
            std::lock_guard lock(mMutex);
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
        error = QStringLiteral("[HY001] %1").arg(QString::fromLocal8Bit(e.what()));
    }
    mRecordSet->Close(); // on the thread that used it
    std::lock_guard lock(mMutex);
    mError = error;
    mDone = true;
    mChanged.notify_all();
}

// Fills block with the next rows; false when the record set has no more.
bool RowPipeline::Fill(RowBlock& block, Filler& filler) {
    using Kind = tq::sqlite::BoundValue::Kind;
    tq::odbc::RecordSet& rs = *mRecordSet;
    block.rows = 0;
    block.values.clear();
    block.at.clear();
    block.bytes.resize(0);
    block.file.resize(0);
    const int fieldCount = int(mColumns.size());
    char scratch[32];
    while (!rs.EOF() && block.rows < kBlockRows && block.bytes.size() < kBlockBytes) {
        for (int i = 1; i <= fieldCount; ++i) {
            const ColumnPlan& column = mColumns[size_t(i - 1)];
            tq::sqlite::BoundValue value;
            QByteArrayView fileText;
            if (!rs.IsNull(i)) {
                const QByteArrayView bytes = rs.Bytes(i);
                if (column.kind == ColumnPlan::Kind::Binary) {
                    value = {Kind::Blob, bytes, 0, 0};
                    if (mWithFile)
                        block.file += text::EncodeBase64(bytes, 76);
                } else {
                    QByteArrayView utf8 = bytes;
                    if (column.kind == ColumnPlan::Kind::Text && !bytes.isEmpty() &&
                        !(filler.sourceIsUTF8 && IsAscii(bytes))) {
                        filler.converted = filler.converter.ToUTF8(bytes);
                        utf8 = filler.converted;
                    }
                    const ConvertedText c = ConvertText(column, utf8, scratch);
                    value = c.value;
                    fileText = c.file;
                }
            }
            // Text and bytes are copied into the block: the record set's are gone at the next
            // row. Their place is kept as an offset until the block is full, since the
            // block's bytes may move as they grow.
            if (value.kind == Kind::Text || value.kind == Kind::Blob) {
                block.at.push_back(block.bytes.size());
                block.bytes.append(value.bytes.data(), value.bytes.size());
            } else {
                block.at.push_back(-1);
            }
            block.values.push_back(value);
            if (mWithFile) {
                block.file += fileText;
                block.file += '\t';
            }
        }
        if (mWithFile)
            block.file += '\n';
        ++block.rows;
        rs.MoveNext();
    }
    for (size_t i = 0; i < block.values.size(); ++i)
        if (block.at[i] >= 0)
            block.values[i].bytes =
                QByteArrayView(block.bytes.constData() + block.at[i], block.values[i].bytes.size());
    return !rs.EOF();
}

} // namespace tq::migration
