#pragma once

// Makes the non-throwing operator new and new[] answer null once `successes` more such
// allocations have succeeded, as a starved heap would. Meant for death tests: the child process dies of it,
// the test's own process never sets it.
void TsFailNothrowAllocationAfter(int successes);
