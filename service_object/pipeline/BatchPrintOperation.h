// The requests made from one PrintNormal call, executed as one (kind 13).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service_object/pipeline/PrintNormalOperation.h"
#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrintOperationCollection.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

/// The pieces of one PrintNormal call in order: texts, command bytes (requests of up to
/// CPrintNormalOperation::kMaxBytes) and whole requests (barcodes, bitmaps). Texts and command bytes are kept
/// compactly and become requests only a chunk at a time, when their turn comes, so that data alternating
/// text and commands costs a few bytes a piece while it waits; every piece shares the call's snapshot.
///
/// Each piece still prints as a request of its own, through the pipeline's transaction: a text piece after the
/// first takes the properties as they are when its turn comes, and a chunk begins only with command bytes
/// (which keep the call's snapshot), so cutting into chunks changes nothing. Execution removes each request as
/// soon as it printed, so a batch that is retried after a failure goes on with the request that failed and
/// never prints a piece twice.
class CBatchPrintOperation : public CPrintOperation {
public:
    /// Requests made at a time; a chunk grows past it only until the next command bytes.
    static constexpr std::size_t kChunkPieces = 64;

    explicit CBatchPrintOperation(long station)
        : CPrintOperation(kOperationBatchPrint, station),
          m_collection(std::make_unique<CPrintOperationCollection>()),
          m_pieceState(std::make_shared<CPrinterState>()) {}

    /// The snapshot every text and command piece is executed with (the properties when the call was made).
    void SetPieceState(std::unique_ptr<CPrinterState> state) { m_pieceState = std::move(state); }
    const std::shared_ptr<CPrinterState>& GetPieceState() const { return m_pieceState; }

    /// A text piece (empty texts are not kept: they print nothing).
    void AddText(std::u16string_view text) {
        if (text.empty()) return;
        m_pieces.push_back(Piece::Make(Piece::kText, text.size()));
        m_texts.append(text);
    }
    /// Command bytes, as requests of up to CPrintNormalOperation::kMaxBytes each.
    void AddCommandBytes(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t at = 0; at < count; at += CPrintNormalOperation::kMaxBytes) {
            const std::size_t piece = std::min(CPrintNormalOperation::kMaxBytes, count - at);
            m_pieces.push_back(Piece::Make(Piece::kBytes, piece));
            m_bytes.insert(m_bytes.end(), bytes + at, bytes + at + piece);
        }
    }
    /// A request of another kind (a barcode, a bitmap), kept as it is.
    void AddOperation(std::unique_ptr<CPrintOperation> operation) {
        m_pieces.push_back(Piece::Make(Piece::kRequest, 1));
        m_requests.push_back(std::move(operation));
    }
    bool IsEmpty() const { return m_pieces.empty(); }

    PrintResultsPtr Run(IRequestRunner& runner, IPrinterModel&) override {
        for (;;) {
            if (m_collection->GetCount() == 0) {
                if (m_next == m_pieces.size()) return nullptr;
                MakeChunk();
            }
            // The transaction answers nothing when every request printed, else the results of the one that
            // failed (which stays at the head of the collection).
            PrintResultsPtr results = runner.RunTransaction(*m_collection, true);
            if (results || m_collection->GetCount() != 0) return results;
        }
    }

private:
    /// A kind and a length; the pieces of each kind lie in their buffer in order, so their places follow from
    /// the lengths as the pieces are made into requests one after the other.
    struct Piece {
        enum Kind : std::uint64_t { kText, kBytes, kRequest };
        std::uint64_t value;  // length << 2 | kind

        static Piece Make(Kind kind, std::size_t length) { return {std::uint64_t{length} << 2 | kind}; }
        Kind GetKind() const { return static_cast<Kind>(value & 3); }
        std::size_t GetLength() const { return static_cast<std::size_t>(value >> 2); }
    };

    void MakeChunk() {
        const long station = GetStation();
        std::size_t made = 0;
        for (; m_next < m_pieces.size(); ++m_next, ++made) {
            const Piece piece = m_pieces[m_next];
            if (made >= kChunkPieces && piece.GetKind() == Piece::kBytes) break;
            const std::size_t length = piece.GetLength();
            std::unique_ptr<CPrintOperation> operation;
            switch (piece.GetKind()) {
                case Piece::kText:
                    operation = std::make_unique<CPrintNormalOperation>(station,
                                                                        std::u16string(m_texts, m_textAt, length));
                    operation->ShareState(m_pieceState);
                    m_textAt += length;
                    break;
                case Piece::kBytes:
                    operation = std::make_unique<CPrintNormalOperation>(station, m_bytes.data() + m_byteAt, length);
                    operation->ShareState(m_pieceState);
                    m_byteAt += length;
                    break;
                case Piece::kRequest:
                    operation = std::move(m_requests[m_requestAt++]);
                    break;
            }
            m_collection->AddOperation(std::move(operation));
        }
        if (m_next == m_pieces.size()) {  // every piece is a request now
            std::vector<Piece>().swap(m_pieces);
            std::u16string().swap(m_texts);
            std::vector<std::uint8_t>().swap(m_bytes);
            std::vector<std::unique_ptr<CPrintOperation>>().swap(m_requests);
            m_next = m_textAt = m_byteAt = m_requestAt = 0;
        }
    }

    std::unique_ptr<CPrintOperationCollection> m_collection;  ///< the requests of the chunk; never null
    std::shared_ptr<CPrinterState> m_pieceState;              ///< never null
    std::vector<Piece> m_pieces;
    std::u16string m_texts;
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::unique_ptr<CPrintOperation>> m_requests;
    std::size_t m_next = 0;  ///< the first piece not yet made a request, and the places of its kinds:
    std::size_t m_textAt = 0;
    std::size_t m_byteAt = 0;
    std::size_t m_requestAt = 0;
};

}  // namespace svc
