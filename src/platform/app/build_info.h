#pragma once
// What this program is: its version, and which build of it (from a header the build writes).
namespace zel::build_info {

// "1.0.0"
const char* version();
// The commit it was built from and that commit's date ("8778316 2026-12-24", "+" after the commit
// when the tree held changes), or only the date it was built when there was no repository.
const char* build();

}  // namespace zel::build_info
