#include "platform/secure_attention.hpp"

namespace platform {

Result<SecureAttention> secureAttention() { return SecureAttention::asKeys; }

}  // namespace platform
