/*
 * Builds the asset table from the embedded data on first call and returns that one instance
 * afterwards.
 */
#include "assets.h"

namespace qv::assets {

const TableData& qv_embedded_table();

const AssetTable& embedded_assets() {
  static const AssetTable table(qv_embedded_table());
  return table;
}

}  // namespace qv::assets
