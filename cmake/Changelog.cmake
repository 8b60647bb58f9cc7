# Writes the Debian changelog of the package from NEWS.md:
#
#     cmake -DNEWS=NEWS.md -DOUT=changelog -DMAINTAINER="Name <mail>" -P Changelog.cmake
#
# Each "## VERSION (YYYY-MM-DD)" section becomes one entry, each "- " item
# of it one "  * " item (its continuation lines indented to match), dated
# at midnight UTC of the section's day, so that the same NEWS.md gives the
# same bytes.
cmake_minimum_required(VERSION 3.25)

# Days from 1970-01-01 to the civil date (the proleptic Gregorian calendar).
function(days_since_epoch year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  # Years before 0 never come; a changelog's dates are modern.
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR shifted_month "(${month} + 9) % 12")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

file(READ ${NEWS} text)
# A semicolon would split the list of lines, a bracket keep it from being
# split.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(changelog "")
set(version "")
set(entry "")
set(in_item FALSE)
macro(close_entry)
  if(NOT entry STREQUAL "")
    string(APPEND changelog "${entry}\n -- ${MAINTAINER}  ${entry_date}\n")
  endif()
  set(entry "")
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9A-Za-z.+~-]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    set(month ${CMAKE_MATCH_3})
    set(day ${CMAKE_MATCH_4})
    # A leading 0 would be read as octal.
    string(REGEX REPLACE "^0" "" month ${month})
    string(REGEX REPLACE "^0" "" day ${day})
    close_entry()
    if(NOT changelog STREQUAL "")
      string(APPEND changelog "\n")
    endif()
    days_since_epoch(${year} ${month} ${day} days)
    math(EXPR epoch "${days} * 86400")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP entry_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(entry "dawndusk (${version}) unstable; urgency=medium\n\n")
    set(in_item FALSE)
  elseif(NOT version STREQUAL "" AND line MATCHES "^- (.*)$")
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
    set(in_item TRUE)
  elseif(in_item AND line MATCHES "^  +(.*)$")
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  elseif(line STREQUAL "")
    set(in_item FALSE)
  elseif(NOT version STREQUAL "" AND NOT line MATCHES "^#")
    message(FATAL_ERROR "${NEWS}: a line of version ${version} that is no item: ${line}")
  endif()
endforeach()
close_entry()
if(changelog STREQUAL "")
  message(FATAL_ERROR "${NEWS} holds no \"## VERSION (YYYY-MM-DD)\" section")
endif()
string(REPLACE "<semicolon>" ";" changelog "${changelog}")
string(REPLACE "<open>" "[" changelog "${changelog}")
string(REPLACE "<close>" "]" changelog "${changelog}")
file(WRITE ${OUT} "${changelog}")
