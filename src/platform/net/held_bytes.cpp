/*
 * Keeps bytes in one array with a read position: reading and skipping move the position alone, and
 * the unread bytes are never shifted. The position stays between 0 and the array's size, which
 * size() and unread() rely on.
 */
#include "platform/net/held_bytes.h"

#include <algorithm>
#include <utility>

qint64 HeldBytes::read(char* buffer, qint64 maximum)
{
    const qint64 count = std::min<qint64>(maximum, size());
    if (count <= 0)
        return 0;
    std::copy_n(m_bytes.constData() + m_readPos, count, buffer);
    m_readPos += count;
    return count;
}

QByteArrayView HeldBytes::unread() const
{
    // The view points into m_bytes, so the next append, assign, exchange, clear or release can
    // invalidate it.
    return QByteArrayView(m_bytes).sliced(m_readPos);
}

void HeldBytes::skip(qint64 count)
{
    m_readPos += std::clamp<qint64>(count, 0, size());
}

qsizetype HeldBytes::size() const
{
    return m_bytes.size() - m_readPos;
}

bool HeldBytes::isEmpty() const
{
    return size() == 0;
}

void HeldBytes::append(const char* data, qsizetype size)
{
    if (m_readPos > 0 && isEmpty())
        clear();
    m_bytes.append(data, size);
}

void HeldBytes::assign(QByteArray bytes)
{
    m_bytes = std::move(bytes);
    m_readPos = 0;
}

QByteArray HeldBytes::exchange(QByteArray bytes)
{
    QByteArray old = std::exchange(m_bytes, std::move(bytes));
    m_readPos = 0;
    old.resize(0);
    return old;
}

void HeldBytes::clear()
{
    m_bytes.resize(0);
    m_readPos = 0;
}

void HeldBytes::release()
{
    assign(QByteArray());
}
