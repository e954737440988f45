/*
 * The one-argument constructor sets code -1; both move the message in.
 */
#include "CExcPvReader.h"

#include <utility>

CExcPvReader::CExcPvReader(std::string msg) : m_Code(-1), m_Msg(std::move(msg)) {}

CExcPvReader::CExcPvReader(int code, std::string msg) : m_Code(code), m_Msg(std::move(msg)) {}
