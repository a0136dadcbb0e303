#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <streambuf>

namespace parlivo {

// An unbuffered output stream buffer that hands every piece written to it to a handler, as it arrives.
class LlmStreamBuffer : public std::streambuf
{
public:
    using ChunkHandler = std::function<void(const char *data, std::size_t length)>;

    explicit LlmStreamBuffer(ChunkHandler handler) : m_handler(std::move(handler)) {}

protected:
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int_type overflow(int_type ch) override;

private:
    ChunkHandler m_handler;
};

// Turns the byte pieces of a streamed reply into text. A character split across pieces is held back until
// its last byte arrives; a piece that is not valid UTF-8 (not merely cut short) is dropped whole.
class Utf8PieceDecoder
{
public:
    // The text completed by this piece; none when nothing was completed or the piece was dropped.
    std::optional<QString> decode(const char *data, std::size_t length);
    // Bytes of an unfinished character still held back.
    const QByteArray &pending() const { return m_pending; }

private:
    std::optional<QString> decodeBuffer(QByteArray &bytes);
    QByteArray m_pending;
};

}  // namespace parlivo
