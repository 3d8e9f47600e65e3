#pragma once
// Operations on file names.

#include "UntypedFile.h"

#include <optional>
#include <string>

// Deletes a file by name; true on success. Never raises.
bool DeleteFile(const std::string& name);
// Renames a file, never replacing an existing one; true on success. Never raises.
bool RenameFile(const std::string& oldName, const std::string& newName);
// True for an existing file that is not a folder; false for an empty name.
bool FileExists(const std::string& name);
// The folder part of a name: up to and including its last "/"; empty when
// the name has none (the name then lies in the current folder).
std::string ExtractFilePath(const std::string& name);

// Gives `oldName` the name `newName` in one atomic step that replaces a file
// of that name: the name holds either the old or the new file, never neither.
// Raises EInOutError on failure.
void ReplaceFile(const std::string& oldName, const std::string& newName);
// Removes a file by name; raises EInOutError on failure.
void EraseFile(const std::string& name);
// Makes the folder's entries (a rename, a removal) durable. `folder` is a
// folder part as ExtractFilePath gives it; empty means the current folder.
void SyncFolder(const std::string& folder);
// What `name` names, following symbolic links; nothing when it does not exist.
// Raises EInOutError for other failures.
std::optional<TFileIdentity> IdentityOf(const std::string& name);
// True when `name` itself is a symbolic link.
bool IsSymbolicLink(const std::string& name);
// The name with every symbolic link resolved; raises EInOutError when it
// cannot be resolved.
std::string ResolvedName(const std::string& name);
