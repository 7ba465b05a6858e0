// 결제 API: 가게의 결제 요청을 받아 결제 건을 만들어요.
package danbi

import (
	"errors"
	"net/http"
)

// 한 번에 결제할 수 있는 가장 큰 금액(원)이에요.
const MaxAmount = 10_000_000

var ErrNoIdempotencyKey = errors.New("Idempotency-Key 헤더가 없어요")

// CreatePayment 는 POST /v1/payments 를 처리해요.
// 같은 Idempotency-Key 로 다시 오면 새로 결제하지 않고 처음 결과를 돌려줘요.
func CreatePayment(w http.ResponseWriter, r *http.Request) {
	key := r.Header.Get("Idempotency-Key")
	if key == "" {
		http.Error(w, ErrNoIdempotencyKey.Error(), http.StatusBadRequest)
		return
	}
	if previous, ok := findByKey(key); ok {
		writeJSON(w, previous)
		return
	}
	// 카드사 승인은 10초 안에 와야 해요. 넘으면 pending 으로 남겨요.
	payment := authorize(r.Context(), key)
	writeJSON(w, payment)
}
