#pragma once
// A linked pair of GLSL 3.3 shaders. A compile or link failure is logged with the driver's text
// and leaves the program invalid; drawing with it then does nothing.
#include <epoxy/gl.h>

#include <string>

#include "platform/engine/Math.h"

namespace gh {

class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const char* name, const char* vertexSource, const char* fragmentSource);
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    bool valid() const { return id_ != 0; }
    void Use() const { glUseProgram(id_); }
    GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
    void Set(const char* name, float v) const { glUniform1f(Uniform(name), v); }
    void Set(const char* name, int v) const { glUniform1i(Uniform(name), v); }
    void Set(const char* name, const Vec2& v) const { glUniform2f(Uniform(name), v.x, v.y); }
    void Set(const char* name, const Vec3& v) const { glUniform3f(Uniform(name), v.x, v.y, v.z); }
    void Set(const char* name, const Vec4& v) const { glUniform4f(Uniform(name), v.x, v.y, v.z, v.w); }
    void Set(const char* name, const glm::mat4& m) const;

private:
    GLuint id_ = 0;
};

}  // namespace gh
