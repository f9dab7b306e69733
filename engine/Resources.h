#pragma once
#include <string>

#include "engine/Picture.h"

namespace engine {

// Pictures packaged with the app, by path without extension ("level1/L1L1R1").
// Paths that could leave the asset folder are refused (null).
PicturePtr LoadResource(const std::string& path);
bool IsValidResourcePath(const std::string& path);
void SetAssetDir(std::string dir);
const std::string& AssetDir();

}  // namespace engine
