#include "llm/LlmStreamBuffer.h"

#include <QStringDecoder>

namespace parlivo {

std::streamsize LlmStreamBuffer::xsputn(const char *s, std::streamsize n)
{
    if (n > 0 && m_handler)
        m_handler(s, std::size_t(n));
    return n;
}

LlmStreamBuffer::int_type LlmStreamBuffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    if (m_handler)
        m_handler(&c, 1);
    return ch;
}

namespace {

// Length of `bytes` without a trailing, still unfinished UTF-8 sequence (a lead byte followed by fewer
// continuation bytes than it announces).
qsizetype completeLength(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    qsizetype i = n - 1;
    int continuation = 0;
    while (i >= 0 && continuation < 3 && (uchar(bytes[i]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i < 0)
        return n;
    const uchar lead = uchar(bytes[i]);
    int needed = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        needed = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        needed = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        needed = 4;
    return (n - i) < needed ? i : n;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

std::optional<QString> Utf8PieceDecoder::decodeBuffer(QByteArray &bytes)
{
    const qsizetype complete = completeLength(bytes);
    const QByteArray head = bytes.left(complete);
    QByteArray tail = bytes.mid(complete);
    if (!head.isEmpty()) {
        std::optional<QString> text = strictUtf8(head);
        if (!text)
            return std::nullopt;
        m_pending = tail;
        return text;
    }
    m_pending = tail;
    return std::nullopt;
}

std::optional<QString> Utf8PieceDecoder::decode(const char *data, std::size_t length)
{
    const QByteArray piece(data, qsizetype(length));
    if (piece.isEmpty())
        return std::nullopt;
    QByteArray joined = m_pending + piece;
    m_pending.clear();
    if (std::optional<QString> text = decodeBuffer(joined))
        return text;
    if (!m_pending.isEmpty() || joined.size() == piece.size())
        return std::nullopt;
    // The held-back bytes did not continue into this piece: drop them and read the piece by itself.
    QByteArray alone = piece;
    return decodeBuffer(alone);
}

}  // namespace parlivo
