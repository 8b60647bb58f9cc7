/*
 * Pins the month table's second entry at 29, February's leap-year length.
 */
#include <gtest/gtest.h>
#include "core/core.h"

TEST(Smoke, DaysInMonth) { EXPECT_EQ(days_in_month[1], 29); }
