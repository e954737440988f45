#pragma once

#include <string>
#include <vector>

// Splits a text into tokens at any of a set of delimiter characters.
//
// A run of delimiters separates two tokens (so "a==b" with "=" gives "a" and
// "b"); a text that begins with a delimiter starts with an empty token and a
// text that ends with one ends with an empty token. With a quote character, a
// token that begins with it runs to the closing quote and on to the next
// delimiter, so delimiters inside the quotes belong to the token; the quotes
// stay in the token unless GetAt is asked to remove them.
class CStringParser
{
public:
    // Splits `text` at once. An empty delimiter set makes the whole text the
    // only token; quote 0 means no quoting.
    CStringParser(const std::string& text, const std::string& delimiters, char quote = 0);
    virtual ~CStringParser() = default;

    int GetCount() const { return static_cast<int>(m_tokens.size()); }

    // The token at `index`, counted from 1. With `unquote`, a token longer than
    // one character that begins and ends with the quote character loses both.
    // An index outside 1..GetCount() yields "ERROR: Array index out of range.".
    std::string GetAt(int index, bool unquote = false) const;

private:
    std::string m_delimiters;
    char m_quote;
    std::vector<std::string> m_tokens;
};
