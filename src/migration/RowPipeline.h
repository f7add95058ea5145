#pragma once
// The reading half of a table's copy, on a thread of its own: it fetches the rows of a record
// set, copies their values out of the driver's buffers and hands the rows on in blocks through
// a short queue. The caller inserts one block while the next is read, so a copy takes about
// as long as the slower half instead of the sum of both. Fetching is the slower half with
// every driver here, so the values are converted for the destination and the data file on
// the caller's thread, as it takes each block.
//
// The record set is used from the reader's thread only, from the constructor on; it is closed
// there. Memory stays bounded: at most kQueuedBlocks blocks wait, each of up to kBlockRows
// rows or about kBlockBytes bytes (a single larger value makes a larger block). The reading
// thread's fetches are cheaper in a process that called KeepFetchMemory (FetchMemory.h) at
// its start; the pipeline sets nothing of the process itself.
#include "migration/ColumnValues.h"
#include "platform/odbc/RecordSet.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tq::text {
class Converter;
}

namespace tq::migration {

// Rows in order, their values converted.
struct RowBlock {
    size_t rows = 0;
    std::vector<tq::sqlite::BoundValue> values; // rows × columns, row by row
    QByteArray file;                            // the data file's records of these rows

    // As read: each value's bytes in bytes, a cell per value (size -1 for NULL).
    std::vector<char> bytes;
    std::vector<tq::odbc::RecordSet::Span> cells;
    std::deque<QByteArray> made; // values made in converting: text from another encoding,
                                 // a number's shortest text
};

class RowPipeline {
public:
    static constexpr size_t kBlockRows = 1000;
    static constexpr size_t kBlockBytes = 1 << 20;
    static constexpr size_t kQueuedBlocks = 4;

    // Starts reading rs. encodingIndex names the known encoding of the source's own text
    // bytes; withFile makes the blocks carry data file records.
    RowPipeline(std::unique_ptr<tq::odbc::RecordSet> rs, std::vector<ColumnPlan> columns,
                int encodingIndex, bool withFile);
    // Stops the reader, wherever it is, and waits for its thread to end.
    ~RowPipeline();
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // The next block, or null after the last one; a block is valid until the next call.
    const RowBlock* Next();
    // Why the rows ended before the last one (fetching failed); empty when they did not.
    // Valid once Next has returned null.
    QString Error() const;

private:
    void Read();
    bool Fill(RowBlock& block);
    void Convert(RowBlock& block);

    std::unique_ptr<tq::odbc::RecordSet> mRecordSet;
    const std::vector<ColumnPlan> mColumns;
    const bool mWithFile;
    std::unique_ptr<text::Converter> mConverter; // the caller's thread only

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::unique_ptr<RowBlock>> mBlocks; // every block, owned here
    std::vector<RowBlock*> mFree;                   // blocks ready to be filled
    std::deque<RowBlock*> mFull;                    // blocks filled, in row order
    RowBlock* mCurrent = nullptr;                   // the block the caller holds
    bool mDone = false;                             // the reader has handed on its last block
    bool mStop = false;                             // the caller wants no more blocks
    QString mError;
    std::thread mThread; // last: started when everything else is in place
};

} // namespace tq::migration
