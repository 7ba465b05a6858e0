#!/bin/sh
# 단비페이 배포 스크립트: staging, production, rollback 중 하나를 받아요.
set -eu

target=${1:?"staging, production, rollback 중 하나를 적어 주세요"}

case "$target" in
  staging|production)
    # 테스트를 통과한 빌드만 올려요.
    make test
    make build
    # 데이터베이스 마이그레이션을 먼저 적용하고 서버를 바꿔요.
    ./bin/migrate --env "$target"
    ./bin/release --env "$target" --version "$(git rev-parse --short HEAD)"
    ;;
  rollback)
    # 바로 전 버전으로 되돌려요. 마이그레이션은 되돌리지 않아요.
    ./bin/release --env production --previous
    ;;
  *)
    echo "알 수 없는 대상: $target" >&2
    exit 2
    ;;
esac
