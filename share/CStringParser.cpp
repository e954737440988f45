/*
 * Splits the whole text once, in the constructor, into a vector of tokens. GetAt then hands them
 * out by 1-based index and can strip a token's surrounding quote characters.
 */
#include "CStringParser.h"

CStringParser::CStringParser(const std::string& text, const std::string& delimiters, char quote)
    : m_delimiters(delimiters), m_quote(quote)
{
    if (m_delimiters.empty()) {
        m_tokens.push_back(text);
        return;
    }
    size_t pos = 0;
    for (;;) {
        // Where to look for the delimiter that ends this token: after the
        // closing quote when the token is quoted.
        size_t scan = pos;
        if (m_quote != 0 && pos < text.size() && text[pos] == m_quote) {
            size_t close = text.find(m_quote, pos + 1);
            // An unclosed quote makes the token run to the end of the text, so no delimiter after
            // it splits anything.
            scan = close == std::string::npos ? text.size() : close + 1;
        }
        size_t delim = text.find_first_of(m_delimiters, scan);
        if (delim == std::string::npos) {
            m_tokens.push_back(text.substr(pos));
            return;
        }
        m_tokens.push_back(text.substr(pos, delim - pos));
        // Skipping the whole run of delimiters is what gives "a==b" two tokens and not three; npos
        // means only delimiters remain, so one empty final token is added.
        pos = text.find_first_not_of(m_delimiters, delim);
        if (pos == std::string::npos) {
            m_tokens.emplace_back(); // the text ends with a delimiter
            return;
        }
    }
}

std::string CStringParser::GetAt(int index, bool unquote) const
{
    if (index < 1 || index > GetCount())
        return "ERROR: Array index out of range.";
    const std::string& token = m_tokens[static_cast<size_t>(index - 1)];
    if (unquote && m_quote != 0 && token.size() > 1 && token.front() == m_quote && token.back() == m_quote)
        return token.substr(1, token.size() - 2);
    return token;
}
