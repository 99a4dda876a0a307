#pragma once
// LZFSE blocks ("bvx1", "bvx2"): literals and (L, M, D) triples coded with
// finite-state entropy tables.
#include "Platform/Lzfse/LzfseFormat.h"

#include <QByteArray>
#include <memory>

namespace sol::lzfse::detail {

struct FseDecoderScratch;

// Decoding state reused across the blocks of one stream.
class FseBlockDecoder
{
public:
    FseBlockDecoder();
    ~FseBlockDecoder();

    // Decodes the block starting at block (its magic already identified as
    // "bvx1" or "bvx2") and appends its output. Returns the first byte after
    // the block. Throws LzfseError on any fault.
    const uchar* decode(const uchar* block, const uchar* inputEnd, Output& out);

private:
    std::unique_ptr<FseDecoderScratch> m_scratch;
};

// One triple of a block under construction: L literals, then M bytes
// copied from D back (D = 0 in a triple with M = 0).
struct Triple
{
    uint32_t l;
    uint32_t m;
    uint32_t d;
};

// Codes the triples and their literals as one "bvx2" block and appends it
// to out. The triples must respect the block limits (at most kMaxMatches
// triples, at most kMaxLiterals literals, L <= kMaxL, M <= kMaxM,
// D <= kMaxFseDistance and within the output). Returns false, leaving out
// unchanged, if the block would not fit the header fields.
bool encodeFseBlock(const std::vector<Triple>& triples, const uchar* literals, uint32_t literalCount, QByteArray& out);

} // namespace sol::lzfse::detail
