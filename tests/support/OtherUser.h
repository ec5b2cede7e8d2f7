#pragma once

// For a test whose point holds only for a user who is not root (root may write in a folder
// that refuses everybody else): run by root, it runs the same test again, in a copy of this
// test program, as the user "nobody" through setpriv, and records that run's outcome in the
// current test. Returns true when the caller is that ordinary user and goes on with the test
// itself; false when the test has been run in the other process and the caller returns:
//
//     if (!RunningAsOrdinaryUser()) return;
bool RunningAsOrdinaryUser();
